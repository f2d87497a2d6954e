/* The connection a host hands to the production library.
 *
 * The host opens the plant database itself and passes a pointer to this struct as the
 * second argument of DBSync. The library never closes `native`; it only borrows it until
 * the next DBSync or LibExit. `connect` tells the library how to open a second session of
 * its own (label jobs and the integration module use one): for SQLite the data folder that
 * holds the plant file ("plant.sqlite", every schema's tables in one file, WAL journal), for
 * PostgreSQL a libpq connection string. The string is copied
 * by the library and never written to a log.
 */
#ifndef QELTA_HOST_HANDLE_H
#define QELTA_HOST_HANDLE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum QeltaDbKind { QELTA_DB_SQLITE = 1, QELTA_DB_POSTGRESQL = 2 };

struct QeltaHostHandle {
    uint32_t struct_size; /* sizeof(struct QeltaHostHandle), checked by the library */
    uint32_t kind;        /* enum QeltaDbKind */
    void *native;         /* sqlite3* of the plant file, or PGconn* */
    const char *connect;  /* how to open a second session, see above */
};

/* The four exports of libqeltapcp.so. */
typedef void (*QeltaDBSyncFn)(void *unused1, void *hostHandle, void *unused3);
typedef void (*QeltaShowScreenFn)(void *unused, bool modal);
typedef void (*QeltaLibExitFn)(void);

#ifdef __cplusplus
}
#endif

#endif
