-- Administration: the user list, the audit log lists, the code lists and the transfer of a
-- doctor's patients.
--
-- The procedures that make, change and drop server logins and their memberships are owned
-- by quillchart_login_admin (a NOLOGIN role with CREATEROLE and nothing else, made by
-- quillchart-db as the server's superuser); quillchart-db installs them after the
-- migrations. Here that role is given what those procedures read and write.

ALTER TABLE table_users ADD COLUMN description text NOT NULL DEFAULT ''
    CHECK (length(description) <= 150);

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = 'quillchart_login_admin') THEN
        RAISE EXCEPTION 'The role quillchart_login_admin is missing: run quillchart-db upgrade.';
    END IF;
END
$$;
GRANT USAGE ON SCHEMA quillchart TO quillchart_login_admin;
GRANT SELECT, INSERT, UPDATE, DELETE ON table_users TO quillchart_login_admin;
GRANT SELECT ON table_user_kinds, table_login_settings, table_permits,
                table_permit_kind_defaults TO quillchart_login_admin;
GRANT SELECT, INSERT, DELETE ON table_permit_defaults_given TO quillchart_login_admin;
GRANT EXECUTE ON FUNCTION sp_logs_save(text, integer, text), input_excerpt(text),
                          too_long(text, integer, text)
    TO quillchart_login_admin;

-- The user kinds, in order, for the "Type of User" list.
CREATE FUNCTION sp_user_load_list_of_user_type() RETURNS TABLE (user_type_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT k.kind_name FROM table_user_kinds k ORDER BY k.user_type $$;
GRANT EXECUTE ON FUNCTION sp_user_load_list_of_user_type()
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;
-- The audit log's user filter lists every user.
GRANT EXECUTE ON FUNCTION sp_user_get_list_by_user_type(integer) TO quillchart_sysadmin;

-- Every user with the server's view of its login: name_in_sql_server is empty when the
-- login does not exist, access_to_database empty when it cannot log in or belongs to no
-- user kind.
CREATE FUNCTION sp_user_get_list_for_admin()
    RETURNS TABLE (user_id integer, login_name text, last_name text, first_name text,
                   middle_name text, user_type integer, user_type_name text, description text,
                   name_in_sql_server text, access_to_database text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id, u.login_name, u.last_name, u.first_name, u.middle_name, u.user_type,
           k.kind_name, u.description, coalesce(r.rolname::text, ''),
           CASE WHEN r.rolcanlogin AND EXISTS (
                    SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                    WHERE m.member = r.oid AND g.rolname = k.group_role)
                THEN 'yes' ELSE '' END
    FROM table_users u
    JOIN table_user_kinds k ON k.user_type = u.user_type
    LEFT JOIN pg_roles r ON r.rolname = u.login_name
    ORDER BY u.login_name
$$;
GRANT EXECUTE ON FUNCTION sp_user_get_list_for_admin() TO quillchart_sysadmin;

-- Audit log lists ------------------------------------------------------------------------

CREATE INDEX table_logs_login_date ON table_logs (login_name, log_date_time);
CREATE INDEX table_logs_file_id ON table_logs (patient_file_id) WHERE patient_file_id <> '';

-- The rows of one day (from date_from's start to date_to's start, dates as yyyy/MM/dd) of
-- one login, or of every login when login_name is empty; oldest first.
CREATE FUNCTION sp_logs_select_by_login_name(login text, date_from text, date_to text)
    RETURNS TABLE (log_id bigint, log_date_time timestamp(3), login_name text,
                   patient_file_id text, log_info text, category integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    low timestamp;
    high timestamp;
BEGIN
    PERFORM check_length($1, 63, 'login name');
    IF coalesce($2, '') !~ '^[0-9]{4}/[0-9]{2}/[0-9]{2}$'
       OR coalesce($3, '') !~ '^[0-9]{4}/[0-9]{2}/[0-9]{2}$' THEN
        RAISE EXCEPTION 'The dates must be written as yyyy/MM/dd.';
    END IF;
    low := to_date($2, 'YYYY/MM/DD');
    high := to_date($3, 'YYYY/MM/DD');
    IF coalesce($1, '') = '' THEN
        RETURN QUERY SELECT l.log_id, l.log_date_time, l.login_name, l.patient_file_id,
                            l.log_info, l.category
                     FROM table_logs l
                     WHERE l.log_date_time >= low AND l.log_date_time < high
                     ORDER BY l.log_date_time, l.log_id;
    ELSE
        RETURN QUERY SELECT l.log_id, l.log_date_time, l.login_name, l.patient_file_id,
                            l.log_info, l.category
                     FROM table_logs l
                     WHERE l.login_name = $1 AND l.log_date_time >= low
                       AND l.log_date_time < high
                     ORDER BY l.log_date_time, l.log_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_logs_select_by_login_name(text, text, text) TO quillchart_sysadmin;

CREATE FUNCTION sp_logs_select_by_patient_file_id(file_id text)
    RETURNS TABLE (log_id bigint, log_date_time timestamp(3), login_name text,
                   patient_file_id text, log_info text, category integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT l.log_id, l.log_date_time, l.login_name, l.patient_file_id, l.log_info, l.category
    FROM table_logs l
    WHERE l.patient_file_id = btrim(check_length($1, 50, 'file id'))
      AND l.patient_file_id <> '' -- the rows of the index of file ids
    ORDER BY l.log_date_time, l.log_id
$$;
GRANT EXECUTE ON FUNCTION sp_logs_select_by_patient_file_id(text) TO quillchart_sysadmin;

-- Code lists: 1 procedure codes, 2 HCPCS codes, 3 ICD-9 diagnosis codes ------------------

CREATE FUNCTION sp_static_data_code_select_list(code_number integer)
    RETURNS TABLE (code text, description text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT c.code, c.description FROM cpt_code c WHERE $1 = 1
    UNION ALL
    SELECT h.code, h.description FROM hcpcs h WHERE $1 = 2
    UNION ALL
    SELECT d.code, d.description FROM icd9diag d WHERE $1 = 3 AND d.code_system = 'ICD-9-CM'
    ORDER BY 1
$$;
GRANT EXECUTE ON FUNCTION sp_static_data_code_select_list(integer) TO quillchart_sysadmin;

CREATE FUNCTION sp_static_data_code_add(code_number integer, code text, description text,
                                        OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    max_code integer := CASE $1 WHEN 3 THEN 5 ELSE 10 END;
    max_description integer := CASE $1 WHEN 3 THEN 50 ELSE 255 END;
    clean_code text := upper(btrim(coalesce($2, '')));
    clean_description text := btrim(coalesce($3, ''));
BEGIN
    IF $1 IS NULL OR $1 NOT IN (1, 2, 3) THEN
        str_result := 'Unknown code list.';
        RETURN;
    END IF;
    str_result := coalesce(too_long(clean_code, max_code, 'code'),
                           too_long(clean_description, max_description, 'description'));
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF clean_code !~ '^[0-9A-Z]{1,10}$' THEN
        str_result := 'Invalid code: use letters and digits only.';
        RETURN;
    END IF;
    IF clean_description = '' THEN
        str_result := 'Please enter a description.';
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM sp_static_data_code_select_list($1) l WHERE l.code = clean_code) THEN
        str_result := 'The code ' || clean_code || ' exists already.';
        RETURN;
    END IF;
    IF $1 = 1 THEN
        INSERT INTO cpt_code (code, description) VALUES (clean_code, clean_description);
    ELSIF $1 = 2 THEN
        INSERT INTO hcpcs (code, description) VALUES (clean_code, clean_description);
    ELSE
        INSERT INTO icd9diag (code_system, code, description)
        VALUES ('ICD-9-CM', clean_code, clean_description);
    END IF;
    PERFORM sp_logs_save('', 3, format('Code list %s: code %s added.', $1, clean_code));
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_static_data_code_add(integer, text, text) TO quillchart_sysadmin;

CREATE FUNCTION sp_static_data_code_del(code_number integer, code text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    clean_code text := upper(btrim(check_length($2, 10, 'code')));
BEGIN
    IF $1 = 1 THEN
        DELETE FROM cpt_code c WHERE c.code = clean_code;
    ELSIF $1 = 2 THEN
        DELETE FROM hcpcs h WHERE h.code = clean_code;
    ELSIF $1 = 3 THEN
        DELETE FROM icd9diag d WHERE d.code_system = 'ICD-9-CM' AND d.code = clean_code;
    ELSE
        RAISE EXCEPTION 'Unknown code list.';
    END IF;
    IF FOUND THEN
        PERFORM sp_logs_save('', 3, format('Code list %s: code %s deleted.', $1, clean_code));
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_static_data_code_del(integer, text) TO quillchart_sysadmin;

-- Transfer of patients -------------------------------------------------------------------

-- Every patient of one doctor becomes the other doctor's, with the audit row, in one
-- statement: all of them move or none does.
CREATE FUNCTION sp_user_transfer_patient(from_user_id integer, dest_user_id integer,
                                         OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    source_login text;
    target_login text;
    moved integer;
BEGIN
    IF $1 IS NULL OR $2 IS NULL OR $1 = $2 THEN
        str_result := 'Please select a diferent user.';
        RETURN;
    END IF;
    SELECT u.login_name INTO source_login FROM table_users u
    WHERE u.user_id = $1 AND u.user_type = 2;
    SELECT u.login_name INTO target_login FROM table_users u
    WHERE u.user_id = $2 AND u.user_type = 2;
    IF source_login IS NULL OR target_login IS NULL THEN
        str_result := 'User must be part of the Medical Staff.';
        RETURN;
    END IF;
    -- A patient already shared with the new doctor needs the sharing row no longer.
    DELETE FROM table_patient_sharing s
    USING table_patients p
    WHERE s.patient_id = p.patient_id AND p.owner_user_id = $1 AND s.doctor_id = $2;
    UPDATE table_patients p SET owner_user_id = $2 WHERE p.owner_user_id = $1;
    GET DIAGNOSTICS moved = ROW_COUNT;
    PERFORM sp_logs_save('', 3, format('%s patients transferred from %s to %s.', moved,
                                       source_login, target_login));
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_user_transfer_patient(integer, integer) TO quillchart_sysadmin;

-- The security administrator permit governs the procedures on logins, users and permits
-- (owned by quillchart_login_admin; quillchart-db grants them from these rows).
INSERT INTO table_permit_functions (permit_no, function_signature) VALUES
    (2, 'sp_user_add_login_to_ms_sql(text,text)'),
    (2, 'sp_user_delete_login_from_ms_sql(text)'),
    (2, 'sp_user_set_login_password(text,text)'),
    (2, 'sp_user_get_login_list()'),
    (2, 'sp_permits_get_by_login(text)'),
    (2, 'sp_permits_set_by_login(text,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer,integer)'),
    (2, 'sp_user_add(text,text,text,text,integer,text)'),
    (2, 'sp_user_update(integer,text,text,text,text,integer,text)'),
    (2, 'sp_user_delete(text,integer)'),
    (2, 'sp_user_get_list_for_admin()');
SELECT apply_permit_grants();
