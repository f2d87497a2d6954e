#pragma once

#include "platform/db/Connection.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace qelta::db {

class DataSet;
class Database;

// A view of one column of the current record of a data set.
class Field {
public:
    Field(DataSet* ds, int index) : m_ds(ds), m_index(index) {}

    const QString& name() const;
    FieldType type() const;
    int index() const { return m_index; }

    QVariant value() const;    // current value (the edit buffer while editing)
    QVariant oldValue() const; // value as read from the database
    bool isNull() const { return !value().isValid(); }
    QString asString() const;
    double asFloat() const;
    qint64 asInteger() const;
    QDateTime asDateTime() const;
    bool modified() const; // assigned since the record was read or the edit started

    // Assigning in browse state puts the data set into edit state first.
    void setValue(const QVariant& v);
    void clear() { setValue({}); }
    Field& operator=(const QVariant& v) {
        setValue(v);
        return *this;
    }

private:
    DataSet* m_ds;
    int m_index;
};

// Statements that write a data set's changes back, with ":COLUMN" for the new values and
// ":OLD_COLUMN" for the values as read. A modify or delete that changes no row means another
// user changed or deleted the record meanwhile: the write is refused (`kRegistroAlterado`),
// unless the record's `noRowWhen` column (as read) is set (not null and not 0), which marks a
// row the statements leave alone on purpose.
struct UpdateSql {
    QStringList insertSql;
    QStringList modifySql;
    QStringList deleteSql;
    QString noRowWhen;
};

inline const QString kRegistroAlterado =
    QStringLiteral("O registro foi alterado ou excluído por outro usuário. Consulte novamente.");

// A query with a cursor over its rows, in the way the screens work: SQL held as lines, named
// parameters, browse/edit/insert states, per-field old and new values, cached updates written
// back by update statements, and events around each step. Rows are read in full on open.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class RowStatus { Unchanged, Modified, Inserted };
    using Event = std::function<void(DataSet&)>;
    using FieldEvent = std::function<void(Field&)>;
    using ConnectionSource = std::function<Connection&()>;

    explicit DataSet(Connection& connection, QObject* parent = nullptr);
    // Resolves its connection at each open (so it follows a connection that is re-adopted).
    explicit DataSet(ConnectionSource source, QObject* parent = nullptr);
    // On a named database: follows it when it is re-adopted and closes when it closes.
    explicit DataSet(Database& database, QObject* parent = nullptr);
    ~DataSet() override;

    Connection& connection() const;

    // SQL text as lines; changing it closes the data set and reshapes the parameters.
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    void setSql(const QString& text) { setSql(text.split(QLatin1Char('\n'))); }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    Params& params() { return m_params; }
    Param& paramByName(const QString& name);
    void setParam(const QString& name, const QVariant& v) { paramByName(name).value = v; }

    void open();
    // Opens as an in-memory set of the given columns, without rows and without touching the
    // database; rows appended and posted live only in the set.
    void openLocal(const QVector<Column>& columns);
    void close();
    void refresh(); // close and reopen, keeping the current row position when possible
    // Runs the SQL as a command (no rows kept); returns the rows affected.
    qint64 execSql();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Cursor.
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_cursor; } // 0-based; -1 when empty
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    bool locate(const QString& field, const QVariant& value);

    // Fields.
    int fieldCount() const { return int(m_columns.size()); }
    const QVector<Column>& columns() const { return m_columns; }
    int fieldIndex(const QString& name) const; // -1 when absent
    Field fieldByName(const QString& name);    // throws when absent
    Field field(int index) { return Field(this, index); }
    QVariant value(int row, int column) const;

    // Editing.
    void edit();
    void insert();
    void append() { insert(); }
    void post();
    void cancel();
    void remove();

    // Cached updates: with `updateSql` set, each post and delete is written back at once
    // (applyOnPost) or when applyUpdates() is called.
    UpdateSql updateSql;
    bool applyOnPost = true;
    // Writes every cached change. With `markWritten` false the changes stay pending until
    // commitUpdates(), so that a caller whose transaction fails later can write them again.
    void applyUpdates(bool markWritten = true);
    void commitUpdates();
    // Forgets the cached changes: modified rows get their values as read back, inserted rows go
    // and deleted rows return.
    void cancelUpdates();
    bool hasPendingUpdates() const;
    RowStatus rowStatus(int row) const { return m_rows[row].status; }

    // Events; a "before" handler cancels the step by throwing (Abort cancels silently).
    Event beforeOpen, afterOpen, beforeClose, afterClose, beforeInsert, afterInsert, beforeEdit, afterEdit,
        beforePost, afterPost, beforeCancel, afterCancel, beforeDelete, afterDelete, afterScroll, onNewRecord;
    void setOnChange(const QString& field, FieldEvent handler);
    void setOnValidate(const QString& field, FieldEvent handler);

    // Display format of a field for grids (",0.000", "dd/mm/yyyy", ...), and its caption.
    void setDisplayFormat(const QString& field, const QString& format);
    QString displayFormat(int column) const;
    QString displayText(int row, int column) const;

signals:
    void opened();
    void closed();
    void rowsChanged();       // rows inserted, removed or reordered
    void rowChanged(int row); // values of one row changed
    void currentChanged(int row);
    void stateChanged(State state);

private:
    friend class Field;
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;
        RowStatus status = RowStatus::Unchanged;
    };
    struct PendingDelete {
        QVector<QVariant> original;
        int position = 0;
    };

    // Takes the rows read (or none) and opens in browse state.
    void carrega(ResultSet rs);
    const QVariant& currentValue(int column) const;
    void assign(int column, const QVariant& value);
    void setState(State s);
    void scrolled();
    void checkBrowse(const char* action) const;
    void writeRow(const Row& row, RowStatus status);
    void checkWritten(qint64 rows, const QVector<QVariant>& original) const;
    void writeDelete(const QVector<QVariant>& original);
    Params updateParams(const QVector<QVariant>& values, const QVector<QVariant>& original) const;

    Connection* m_connection = nullptr;
    ConnectionSource m_source;
    QStringList m_sql;
    Params m_params;
    QVector<Column> m_columns;
    QVector<Row> m_rows;
    QVector<PendingDelete> m_deleted;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    // Edit buffer.
    QVector<QVariant> m_buffer;
    QVector<bool> m_assigned;
    int m_insertAt = -1;
    QHash<QString, FieldEvent> m_onChange;
    QHash<QString, FieldEvent> m_onValidate;
    QHash<QString, QString> m_formats;
};

} // namespace qelta::db
