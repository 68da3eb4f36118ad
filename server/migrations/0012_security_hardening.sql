-- Hardening of the security model; the patterns every later migration follows.
--
-- * Owner code never touches what a caller can create. A SECURITY DEFINER body names no
--   object in pg_temp and creates no temporary object: a caller's temporary table, view or
--   function of the same name would run inside it with the owner's rights. Per-session
--   state lives in owner-owned tables keyed by the server session (session_key(): process
--   id and start time), as the advanced search's tables below do; rows of ended sessions
--   are swept when a new session first uses the tables.
-- * No login or group role may create temporary objects (TEMPORARY is revoked), and the
--   owner role has no role attributes: group roles are created by quillchart-db as the
--   server's superuser, never by a migration.
-- * A body that depends on a session setting pins it with SET on the function, so the
--   caller's session cannot change its meaning: standard_conforming_strings when the body
--   holds a backslash, DateStyle when it writes dates into statement text, TimeZone when it
--   stamps local times.
-- * Text arguments are checked against their limits first and refused with a plain message
--   that names the field, never quoting more than input_excerpt() of the value.
-- The catalog audit (server/audit/catalog_audit.sql) checks each of these.

-- Rights -------------------------------------------------------------------------------

DO $$
BEGIN
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC, quillchart_sysadmin, '
                   'quillchart_medical, quillchart_office', current_database());
    -- session_key() reads the start time of the caller's server process, which the
    -- statistics views show the owner only with this predefined role.
    IF NOT pg_has_role('quillchart_owner', 'pg_read_all_stats', 'MEMBER') THEN
        GRANT pg_read_all_stats TO quillchart_owner;
    END IF;
    IF (SELECT r.rolcreaterole FROM pg_roles r WHERE r.rolname = 'quillchart_owner') THEN
        ALTER ROLE quillchart_owner NOCREATEROLE;
    END IF;
END
$$;

-- The statement timeout quillchart-db gives every login it creates (ALTER ROLE ... SET on
-- each login: a group role's settings do not pass to its members).
CREATE TABLE table_login_settings (
    setting text PRIMARY KEY CHECK (setting IN ('statement_timeout')),
    value text NOT NULL
);
INSERT INTO table_login_settings VALUES ('statement_timeout', '30s');

-- Helpers for messages and sessions -----------------------------------------------------

-- At most 40 characters of a value for an error text: control and direction-changing
-- characters become a blank, and "..." marks a cut.
CREATE FUNCTION input_excerpt(value text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    SET standard_conforming_strings = on
AS $$
    SELECT regexp_replace(left(coalesce(value, ''), 40),
                          '[[:cntrl:]\u00AD\u061C\u200B-\u200F\u2028-\u202E\u2060-\u2069\uFEFF]',
                          ' ', 'g')
           || CASE WHEN length(value) > 40 THEN '...' ELSE '' END
$$;

-- Null when the value fits, else the message that refuses it: "The <what> may have at most
-- N characters.". Procedures check every text argument with it before any other work.
CREATE FUNCTION too_long(value text, max_length integer, what text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN length(value) > max_length
                THEN format('The %s may have at most %s characters.', what, max_length) END
$$;

-- The same check for procedures that return rows: raises the message.
CREATE FUNCTION check_length(value text, max_length integer, what text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF length(value) > max_length THEN
        RAISE EXCEPTION '%', too_long(value, max_length, what)
            USING ERRCODE = 'string_data_right_truncation';
    END IF;
    RETURN value;
END
$$;

-- The server session that calls: its process id and the time that process started. A
-- process id alone comes back for a later session; the pair does not.
CREATE FUNCTION session_key(OUT backend_pid integer, OUT backend_start timestamptz)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    SELECT a.pid, a.backend_start INTO backend_pid, backend_start
    FROM pg_stat_get_activity(pg_backend_pid()) a;
    IF backend_start IS NULL THEN
        RAISE EXCEPTION 'The server cannot tell this session apart from others.';
    END IF;
END
$$;

-- Advanced search state, per server session ----------------------------------------------

CREATE UNLOGGED TABLE search_sessions (
    session_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    backend_pid integer NOT NULL,
    backend_start timestamptz NOT NULL,
    -- The working set stands for every visible patient (no filter has narrowed it yet).
    every_patient boolean NOT NULL DEFAULT false,
    last_used timestamptz NOT NULL DEFAULT now(),
    UNIQUE (backend_pid, backend_start)
);
CREATE UNLOGGED TABLE search_session_work (
    session_id bigint NOT NULL REFERENCES search_sessions ON DELETE CASCADE,
    patient_id integer NOT NULL,
    PRIMARY KEY (session_id, patient_id)
);
CREATE UNLOGGED TABLE search_session_previous (LIKE search_session_work INCLUDING ALL);
ALTER TABLE search_session_previous
    ADD FOREIGN KEY (session_id) REFERENCES search_sessions ON DELETE CASCADE;
CREATE UNLOGGED TABLE search_session_criteria (
    session_id bigint NOT NULL REFERENCES search_sessions ON DELETE CASCADE,
    ordinal bigint GENERATED ALWAYS AS IDENTITY,
    kind text NOT NULL,
    number integer,
    low_date date,
    high_date date,
    low_text text,
    high_text text,
    PRIMARY KEY (session_id, ordinal)
);

-- The calling session's search, made on first use. A new session first clears the rows of
-- sessions that have ended, and of any left unused for a day.
CREATE FUNCTION search_session() RETURNS bigint
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    me record;
    id bigint;
BEGIN
    SELECT * INTO me FROM session_key();
    SELECT s.session_id INTO id FROM search_sessions s
    WHERE s.backend_pid = me.backend_pid AND s.backend_start = me.backend_start;
    IF id IS NULL THEN
        DELETE FROM search_sessions s
        WHERE s.last_used < now() - interval '1 day'
           OR NOT EXISTS (SELECT 1 FROM pg_stat_get_activity(NULL) a
                          WHERE a.pid = s.backend_pid AND a.backend_start = s.backend_start);
        INSERT INTO search_sessions (backend_pid, backend_start)
        VALUES (me.backend_pid, me.backend_start)
        RETURNING session_id INTO id;
    END IF;
    RETURN id;
END
$$;

-- A search text as the filters take it: at most 100 characters.
CREATE FUNCTION search_text(value text, what text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT check_length(value, 100, what || ' to search for') $$;

CREATE OR REPLACE FUNCTION search_contains_pattern(value text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    SET standard_conforming_strings = on
    AS $$ SELECT '%' || replace(replace(replace(btrim(value), '\', '\\'), '%', '\%'), '_', '\_') || '%' $$;

CREATE OR REPLACE FUNCTION search_add_criterion(kind text, number integer DEFAULT NULL,
                                                low_date date DEFAULT NULL,
                                                high_date date DEFAULT NULL,
                                                low_text text DEFAULT NULL,
                                                high_text text DEFAULT NULL)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    INSERT INTO search_session_criteria (session_id, kind, number, low_date, high_date,
                                         low_text, high_text)
    VALUES (search_session(), kind, number, low_date, high_date, low_text, high_text)
$$;

CREATE OR REPLACE FUNCTION sp_search_delete_temporal_tables() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    id bigint := search_session();
BEGIN
    DELETE FROM search_session_work w WHERE w.session_id = id;
    DELETE FROM search_session_previous pr WHERE pr.session_id = id;
    DELETE FROM search_session_criteria c WHERE c.session_id = id;
    UPDATE search_sessions s SET every_patient = false, last_used = now() WHERE s.session_id = id;
END
$$;

CREATE OR REPLACE FUNCTION sp_search_prepare_temporal_table() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    id bigint := search_session();
BEGIN
    DELETE FROM search_session_work w WHERE w.session_id = id;
    DELETE FROM search_session_criteria c WHERE c.session_id = id;
    UPDATE search_sessions s SET every_patient = true, last_used = now() WHERE s.session_id = id;
END
$$;

-- Patient ids of an earlier result, one per line: first_tmp_table 1 puts them in the working
-- set (to narrow them), 0 in the set the result is added to. Ids the user may not see are
-- left out. The program sends chunks of about 1800 characters.
CREATE OR REPLACE FUNCTION sp_search_fill_up_temporal_table(item_id_list text,
                                                            first_tmp_table integer)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET standard_conforming_strings = on
AS $$
DECLARE
    id bigint;
    ids integer[];
BEGIN
    PERFORM check_length(item_id_list, 20000, 'list of patient ids');
    IF EXISTS (SELECT 1 FROM regexp_split_to_table(coalesce(item_id_list, ''), '[\r\n]+') item
               WHERE btrim(item) <> '' AND btrim(item) !~ '^[0-9]{1,9}$') THEN
        RAISE EXCEPTION 'The list of patient ids is not valid.';
    END IF;
    SELECT coalesce(array_agg(DISTINCT btrim(item)::integer), '{}') INTO ids
    FROM regexp_split_to_table(coalesce(item_id_list, ''), '[\r\n]+') item
    WHERE btrim(item) <> '';
    id := search_session();
    IF first_tmp_table = 1 THEN
        UPDATE search_sessions s SET every_patient = false WHERE s.session_id = id;
        INSERT INTO search_session_work (session_id, patient_id)
        SELECT id, p.patient_id FROM table_patients p
        WHERE p.patient_id = ANY (ids) AND patient_visible(p.patient_id)
        ON CONFLICT DO NOTHING;
    ELSE
        INSERT INTO search_session_previous (session_id, patient_id)
        SELECT id, p.patient_id FROM table_patients p
        WHERE p.patient_id = ANY (ids) AND patient_visible(p.patient_id)
        ON CONFLICT DO NOTHING;
    END IF;
END
$$;

-- The patients the criteria select (within the working set), with the earlier result when
-- adding to it; visible ones only. Order 2 is by date of birth; anything else by name.
-- The criteria's dates are written into the statement (search_condition) and read back.
CREATE OR REPLACE FUNCTION sp_search_get_result_after_process(add_to_previous integer,
                                                              sort_order integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, middle_name text,
                   dob date, home_phone text, work_phone text, file_id text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET DateStyle = 'ISO, YMD'
    SET standard_conforming_strings = on
AS $$
DECLARE
    id bigint := search_session();
    every_patient boolean;
    criterion record;
    conditions text := '';
    columns text := 'p.patient_id, p.last_name, p.first_name, p.middle_name, p.dob, '
                    'coalesce(p.home_phone, '''') AS home_phone, '
                    'coalesce(p.work_phone, '''') AS work_phone, p.file_id';
    visible text := 'v.user_id IS NOT NULL AND (v.sees_all OR p.owner_user_id = v.user_id '
                    'OR p.open_file = 1 OR EXISTS (SELECT 1 FROM table_patient_sharing s '
                    'WHERE s.patient_id = p.patient_id AND s.doctor_id = v.user_id))';
    statement text;
BEGIN
    SELECT s.every_patient INTO every_patient FROM search_sessions s WHERE s.session_id = id;
    IF NOT every_patient THEN
        conditions := ' AND p.patient_id IN (SELECT w.patient_id FROM search_session_work w '
                      'WHERE w.session_id = $2)';
    END IF;
    FOR criterion IN SELECT * FROM search_session_criteria c WHERE c.session_id = id
                     ORDER BY c.ordinal LOOP
        conditions := conditions || ' AND ' || search_condition(
            criterion.kind, criterion.number, criterion.low_date, criterion.high_date,
            criterion.low_text, criterion.high_text);
    END LOOP;
    statement := 'SELECT ' || columns || ' FROM table_patients p, session_viewer() v WHERE '
                 || visible || conditions;
    IF add_to_previous = 1 THEN
        statement := statement || ' UNION SELECT ' || columns
                     || ' FROM table_patients p, session_viewer() v WHERE ' || visible
                     || ' AND p.patient_id IN (SELECT pr.patient_id FROM search_session_previous pr '
                        'WHERE pr.session_id = $2)';
    END IF;
    RETURN QUERY EXECUTE
        'SELECT r.patient_id, r.last_name, r.first_name, r.middle_name, r.dob, r.home_phone, '
        'r.work_phone, r.file_id FROM (' || statement || ') r '
        'ORDER BY CASE WHEN $1 = 2 THEN r.dob END, r.last_name COLLATE "und-x-icu", '
        'r.first_name COLLATE "und-x-icu", r.dob, r.patient_id'
        USING sort_order, id;
END
$$;

DROP FUNCTION search_tables();

-- The filters that take text check its length first.

CREATE OR REPLACE FUNCTION sp_search_filter_by_city(search_by_city text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('city', low_text => lower(btrim(search_text($1, 'city'))))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_state(search_by_state_prov text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('state',
                                low_text => lower(btrim(search_text($1, 'state or province'))))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_postal_code(search_by_zip_pc_from text,
                                                           search_by_zip_pc_to text)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'postal_code',
        low_text => upper(replace(coalesce(search_text($1, 'postal code'), ''), ' ', '')),
        high_text => upper(replace(coalesce(search_text($2, 'postal code'), ''), ' ', ''))
                     || chr(1114111))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_pharmacy(search_by_pharmacy text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'pharmacy', number => (SELECT ph._id FROM table_pharmacies ph
                               WHERE lower(ph._name) = lower(btrim(search_text($1, 'pharmacy')))))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_insurance(search_by_insurance text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'insurance', number => insurance_company_id_of(search_text($1, 'insurance company')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_last_name(search_by_last_name_from text,
                                                         search_by_last_name_to text)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'last_name', low_text => lower(btrim(coalesce(search_text($1, 'last name'), ''))),
        high_text => lower(btrim(coalesce(search_text($2, 'last name'), ''))) || chr(1114111))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_medication(medication text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('medicines',
                                low_text => search_contains_pattern(search_text($1, 'medication')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_allergy(allergy text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('allergies',
                                low_text => search_contains_pattern(search_text($1, 'allergy')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_med_history(history text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'past_medical_history',
        low_text => search_contains_pattern(search_text($1, 'medical history')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_family_history(history text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'family_history', low_text => search_contains_pattern(search_text($1, 'family history')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_substance(substance text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'substance_used', low_text => search_contains_pattern(search_text($1, 'substance use')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_notes(note text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('notes',
                                low_text => search_contains_pattern(search_text($1, 'notes')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_risk_factors(risk text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'risk_factors', low_text => search_contains_pattern(search_text($1, 'risk factor')))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_obstetrical_hist_note(note text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion(
        'obstetrical_note',
        low_text => search_contains_pattern(search_text($1, 'obstetrical history note')))
$$;

-- Settings of existing bodies ------------------------------------------------------------

-- A criterion's dates are written into the search statement as text.
ALTER FUNCTION search_condition(text, integer, date, date, text, text) SET DateStyle = 'ISO, YMD';
-- Stamped times are the server's local time, whatever zone the caller's session names
-- (0013_patient_ownership.sql pins the others it replaces).
ALTER FUNCTION sp_appointment_set_as_closed(integer, integer, date, timestamp)
    SET TimeZone FROM CURRENT;
