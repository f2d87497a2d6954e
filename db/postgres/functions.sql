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

-- The GS1 mod-10 check digit of a string of digits (weights 3 and 1 from the right); null for an
-- empty string or one with anything but digits.
CREATE OR REPLACE FUNCTION public.qelta_gs1_digito(digitos text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN digitos ~ '^[0-9]+$' THEN
    CAST((10 - (SELECT SUM(CAST(substr(reverse(digitos), i, 1) AS integer) * CASE WHEN i % 2 = 1 THEN 3 ELSE 1 END)
                FROM generate_series(1, length(digitos)) AS i) % 10) % 10 AS integer)
  END
$$;

-- A number as a GS1 element writes it: value x 10^decimals rounded, in exactly `digitos` digits with
-- leading zeros (a weight of 12.345 kg with 3 decimals is 012345). Null when negative or too long.
CREATE OR REPLACE FUNCTION public.qelta_gs1_numero(valor numeric, decimais numeric, digitos numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN valor >= 0 AND decimais BETWEEN 0 AND 9 AND digitos >= 1
               AND length(CAST(round(valor * power(10::numeric, decimais)) AS text)) <= digitos
    THEN lpad(CAST(round(valor * power(10::numeric, decimais)) AS text), CAST(digitos AS integer), '0') END
$$;

-- A date as GS1 elements write it: YYMMDD.
CREATE OR REPLACE FUNCTION public.qelta_gs1_data(d timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT to_char(d, 'YYMMDD') $$;

-- A figure as labels print it: a fixed count of decimals, a decimal comma and the leading zero
-- ("0,95"), no thousands separator.
CREATE OR REPLACE FUNCTION public.qelta_decimal(valor numeric, casas numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT replace(CAST(round(valor, CAST(LEAST(GREATEST(casas, 0), 9) AS integer)) AS text), '.', ',')
$$;
