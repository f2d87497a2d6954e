-- Helper functions that SQLite gets as C++ functions registered on each connection.
-- Same names and meaning on both backends; replaced on every create or upgrade.

CREATE OR REPLACE FUNCTION public.qelta_sysdate() RETURNS timestamp(0)
LANGUAGE sql VOLATILE AS $$ SELECT CAST(clock_timestamp() AS timestamp(0)) $$;

CREATE OR REPLACE FUNCTION public.qelta_user() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT upper(CAST(session_user AS text)) $$;

CREATE OR REPLACE FUNCTION public.qelta_get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT CAST(NULLIF(current_setting('qelta.empresa', true), '') AS numeric) $$;

CREATE OR REPLACE FUNCTION public.qelta_uid() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT CAST(CAST(oid AS bigint) AS numeric) FROM pg_roles WHERE rolname = session_user $$;

-- The session that writes a per-session row (host parameters, key lists, inconsistencies):
-- the backend's process and start time, worked out once per session.
CREATE OR REPLACE FUNCTION public.qelta_session_id() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(NULLIF(current_setting('qelta.sessao', true), ''),
                  set_config('qelta.sessao',
                             (SELECT pg_backend_pid() || '@' || CAST(CAST(EXTRACT(EPOCH FROM backend_start) * 1000000 AS bigint) AS text)
                              FROM pg_stat_activity WHERE pid = pg_backend_pid()), false))
$$;

CREATE OR REPLACE FUNCTION public.nvl(a anycompatible, b anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $$ SELECT COALESCE(a, b) $$;
