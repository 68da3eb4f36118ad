-- The security model every later migration builds on.
-- Runs as quillchart_owner, which owns the database and every object in it.
--
-- * Nothing is granted to PUBLIC: not the database, not the schema, not a function.
-- * Each user of the system is a login role named like table_users.login_name;
--   the user's kind is one of three group roles, and rights go to group roles only.
-- * Every SECURITY DEFINER function pins search_path to this schema and pg_temp.

DO $$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('ALTER DATABASE %I SET search_path = quillchart', current_database());
END
$$;

DROP SCHEMA IF EXISTS public;
REVOKE ALL ON SCHEMA quillchart FROM PUBLIC;
ALTER DEFAULT PRIVILEGES FOR ROLE quillchart_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
ALTER DEFAULT PRIVILEGES FOR ROLE quillchart_owner REVOKE ALL ON TABLES FROM PUBLIC;
ALTER DEFAULT PRIVILEGES FOR ROLE quillchart_owner REVOKE ALL ON SEQUENCES FROM PUBLIC;
ALTER DEFAULT PRIVILEGES FOR ROLE quillchart_owner REVOKE USAGE ON TYPES FROM PUBLIC;

-- The three user kinds. Role names are global to the server, so a second
-- database on the same server shares them.
DO $$
DECLARE
    kind text;
BEGIN
    FOREACH kind IN ARRAY ARRAY['quillchart_sysadmin', 'quillchart_medical', 'quillchart_office'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = kind) THEN
            EXECUTE format('CREATE ROLE %I NOLOGIN', kind);
        END IF;
        EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), kind);
        EXECUTE format('GRANT USAGE ON SCHEMA quillchart TO %I', kind);
    END LOOP;
END
$$;

CREATE TABLE table_user_kinds (
    user_type integer PRIMARY KEY,
    kind_name text NOT NULL,
    group_role text NOT NULL UNIQUE
);
INSERT INTO table_user_kinds VALUES
    (1, 'Sysadmin', 'quillchart_sysadmin'),
    (2, 'Medical Staff', 'quillchart_medical'),
    (4, 'Office Staff', 'quillchart_office');

CREATE TABLE table_users (
    user_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    login_name text NOT NULL UNIQUE,
    user_type integer NOT NULL REFERENCES table_user_kinds (user_type),
    first_name text NOT NULL DEFAULT '',
    middle_name text NOT NULL DEFAULT '',
    last_name text NOT NULL DEFAULT '',
    addr_street_number text NOT NULL DEFAULT '',
    addr_apt text NOT NULL DEFAULT '',
    addr_city text NOT NULL DEFAULT '',
    addr_state text NOT NULL DEFAULT '',
    addr_postal_code text NOT NULL DEFAULT '',
    phone text NOT NULL DEFAULT '',
    fax text NOT NULL DEFAULT '',
    e_mail text NOT NULL DEFAULT '',
    dea text NOT NULL DEFAULT '',
    signature bytea
);

-- The audit log. Rows are written only through sp_logs_save, which takes the
-- time and the login from the server; no login may change or delete them.
CREATE TABLE table_logs (
    log_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    log_date_time timestamp(3) NOT NULL DEFAULT localtimestamp,
    login_name text NOT NULL DEFAULT session_user,
    category integer NOT NULL,
    log_info text NOT NULL,
    patient_file_id text NOT NULL DEFAULT ''
);
CREATE INDEX table_logs_date ON table_logs (log_date_time);

-- The server's clock, as the programs ask for it: "select getdate()".
CREATE FUNCTION getdate() RETURNS timestamp(3)
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT localtimestamp(3) $$;
GRANT EXECUTE ON FUNCTION getdate() TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- The user id of the connected login, or null. For use inside other functions.
CREATE FUNCTION session_user_id() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT user_id FROM table_users WHERE login_name = session_user $$;

-- The schema version the programs check at connect.
CREATE FUNCTION sp_general_schema_version(OUT version integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT coalesce(max(version), 0) FROM schema_version $$;
GRANT EXECUTE ON FUNCTION sp_general_schema_version() TO quillchart_sysadmin, quillchart_medical, quillchart_office;
