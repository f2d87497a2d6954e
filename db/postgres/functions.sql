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

CREATE OR REPLACE FUNCTION public.nvl(a anycompatible, b anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $$ SELECT COALESCE(a, b) $$;
