-- The procedures that make, change and drop the system's server logins, their user rows and
-- their memberships of the user-kind and permit roles.
--
-- Run by quillchart-db as the server's superuser after the migrations, every upgrade; each
-- statement can run again. Every function here is owned by quillchart_login_admin, a
-- NOLOGIN role whose only attribute is CREATEROLE and of which no role is a member, and is
-- executable by the security administrator permit (through table_permit_functions) or by
-- no one but its owner.
--
-- The rules every procedure keeps:
-- * It acts only on the system's own logins: members of quillchart_logins that are not
--   superusers, hold no CREATEROLE, CREATEDB, REPLICATION or BYPASSRLS, are not the
--   server's bootstrap account and carry no reserved name (pg_, quillchart_).
-- * It never gives a role attribute other than LOGIN/NOLOGIN, and grants membership only of
--   the roles in table_permits and table_user_kinds.
-- * A password arrives as a SCRAM-SHA-256 verifier computed by the client; anything else is
--   refused without being repeated.

SET LOCAL search_path = quillchart, pg_temp;

-- A login name as the server and the programs both take it unchanged.
CREATE OR REPLACE FUNCTION login_admin_valid_name(name text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(name ~ '^[A-Za-z][A-Za-z0-9_.-]{0,62}$'
                    AND left(lower(name), 3) <> 'pg_'
                    AND left(lower(name), 11) <> 'quillchart_', false)
$$;

-- The oid of one of the system's own logins, or null.
CREATE OR REPLACE FUNCTION login_admin_own_login(name text) RETURNS oid
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT r.oid FROM pg_roles r
    WHERE r.rolname = name AND login_admin_valid_name(name) AND r.oid <> 10
      AND NOT (r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication
               OR r.rolbypassrls)
      AND EXISTS (SELECT 1 FROM pg_auth_members m
                  WHERE m.member = r.oid AND m.roleid = 'quillchart_logins'::regrole)
$$;

CREATE OR REPLACE FUNCTION login_admin_is_verifier(password text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(password ~ '^SCRAM-SHA-256[$][0-9]{4,7}:[A-Za-z0-9+/=]{16,64}[$][A-Za-z0-9+/=]{40,64}:[A-Za-z0-9+/=]{40,64}$',
                    false)
$$;

-- Whether a role holds another directly (not through a third role).
CREATE OR REPLACE FUNCTION login_admin_member(member oid, role_name text) RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                   WHERE m.member = $1 AND g.rolname = $2)
$$;

CREATE OR REPLACE FUNCTION login_admin_set_member(login text, role_name text, wanted boolean)
    RETURNS void
    LANGUAGE plpgsql
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    member oid := login_admin_own_login(login);
BEGIN
    IF member IS NULL OR (role_name NOT IN (SELECT p.role_name FROM table_permits p
                                            WHERE p.role_name IS NOT NULL)
                          AND role_name NOT IN (SELECT k.group_role FROM table_user_kinds k)) THEN
        RAISE EXCEPTION 'Not a login or a role of this system.';
    END IF;
    IF wanted AND NOT login_admin_member(member, role_name) THEN
        EXECUTE format('GRANT %I TO %I', role_name, login);
    ELSIF NOT wanted AND login_admin_member(member, role_name) THEN
        EXECUTE format('REVOKE %I FROM %I', role_name, login);
    END IF;
END
$$;

-- Gives a login the default permits of a user kind, once in its life.
CREATE OR REPLACE FUNCTION permits_give_kind_defaults(login text, kind integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    permit record;
BEGIN
    IF login_admin_own_login(login) IS NULL
       OR EXISTS (SELECT 1 FROM table_permit_defaults_given g
                  WHERE g.role_oid = login_admin_own_login(login)) THEN
        RETURN;
    END IF;
    FOR permit IN SELECT p.role_name FROM table_permit_kind_defaults d
                  JOIN table_permits p USING (permit_no)
                  WHERE d.user_type = kind AND p.role_name IS NOT NULL LOOP
        PERFORM login_admin_set_member(login, permit.role_name, true);
    END LOOP;
    INSERT INTO table_permit_defaults_given (role_oid, login_name)
    VALUES (login_admin_own_login(login), login);
END
$$;

-- Logins ---------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION sp_user_add_login_to_ms_sql(login_name text, password text,
                                                      OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NOT login_admin_valid_name($1) THEN
        str_result := 'The login name is not valid: use a letter, then letters, digits, '
                      '"_", "." or "-" (at most 63).';
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles r WHERE lower(r.rolname) = lower($1)) THEN
        str_result := 'The login ' || $1 || ' exists already.';
        RETURN;
    END IF;
    IF NOT login_admin_is_verifier($2) THEN
        str_result := 'The password was not sent as a SCRAM-SHA-256 verifier.';
        RETURN;
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB NOREPLICATION '
                   'NOBYPASSRLS INHERIT PASSWORD %L IN ROLE quillchart_logins', $1, $2);
    EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', $1,
                   (SELECT s.value FROM table_login_settings s
                    WHERE s.setting = 'statement_timeout'));
    PERFORM sp_logs_save('', 3, 'Login added: ' || $1);
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_user_delete_login_from_ms_sql(login_name text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF lower($1) = lower(session_user::text) THEN
        str_result := 'You can not delete yourself.';
        RETURN;
    END IF;
    IF login_admin_own_login($1) IS NULL THEN
        str_result := 'You can not delete this login name.';
        RETURN;
    END IF;
    DELETE FROM table_permit_defaults_given g WHERE g.role_oid = login_admin_own_login($1);
    EXECUTE format('DROP ROLE %I', $1);
    PERFORM sp_logs_save('', 3, 'Login deleted: ' || $1);
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_user_set_login_password(login_name text, password text,
                                                     OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF login_admin_own_login($1) IS NULL THEN
        str_result := 'You can not change the password of this login name.';
        RETURN;
    END IF;
    IF NOT login_admin_is_verifier($2) THEN
        str_result := 'The password was not sent as a SCRAM-SHA-256 verifier.';
        RETURN;
    END IF;
    EXECUTE format('ALTER ROLE %I PASSWORD %L', $1, $2);
    PERFORM sp_logs_save('', 3, 'Password changed for the login ' || $1);
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_user_get_login_list()
    RETURNS TABLE (login_name text, processadmin integer, securityadmin integer,
                   quillchart_database integer, system_admin integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT r.rolname::text,
           login_admin_member(r.oid, 'quillchart_permit_process_admin')::integer,
           login_admin_member(r.oid, 'quillchart_permit_security_admin')::integer,
           (r.rolcanlogin AND EXISTS (SELECT 1 FROM table_user_kinds k
                                      WHERE login_admin_member(r.oid, k.group_role)))::integer,
           login_admin_member(r.oid, 'quillchart_sysadmin')::integer
    FROM pg_roles r
    WHERE login_admin_own_login(r.rolname) IS NOT NULL
    ORDER BY r.rolname
$$;

-- Permits --------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION sp_permits_get_by_login(
    login_name text,
    OUT process_admin integer, OUT security_admin integer, OUT access_to_quillchart integer,
    OUT sysadmin integer, OUT patient_file_read integer, OUT patient_file_add_edit integer,
    OUT patient_file_del integer, OUT patient_file_share integer,
    OUT patient_file_change_primary_doctor integer, OUT day_sheet_template_add_del integer,
    OUT day_sheet_appointment_read integer, OUT day_sheet_appointment_add_edit_del integer,
    OUT billing_and_dx_read integer, OUT billing_and_dx_add_edit integer,
    OUT billing_and_dx_del integer, OUT vitals_read integer, OUT vitals_add integer,
    OUT progress_note_read integer, OUT progress_note_add integer, OUT rx_read integer,
    OUT rx_add integer, OUT patient_doc_read integer, OUT patient_doc_add_edit integer,
    OUT patient_doc_del integer, OUT pharmacy_add_edit_del integer,
    OUT insurance_company_add_edit_del integer, OUT transcription_edit integer,
    OUT advanced_search integer, OUT create_report integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    member oid := login_admin_own_login($1);
    flags integer[];
BEGIN
    IF member IS NULL THEN
        RAISE EXCEPTION 'The login % is not a login of this system.', input_excerpt($1);
    END IF;
    SELECT array_agg(CASE p.permit_no
                         WHEN 3 THEN (SELECT r.rolcanlogin FROM pg_roles r WHERE r.oid = member)
                         WHEN 4 THEN login_admin_member(member, 'quillchart_sysadmin')
                         ELSE login_admin_member(member, p.role_name) END::integer
                     ORDER BY p.permit_no)
    INTO flags FROM table_permits p;
    SELECT flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7], flags[8],
           flags[9], flags[10], flags[11], flags[12], flags[13], flags[14], flags[15],
           flags[16], flags[17], flags[18], flags[19], flags[20], flags[21], flags[22],
           flags[23], flags[24], flags[25], flags[26], flags[27], flags[28], flags[29]
    INTO process_admin, security_admin, access_to_quillchart, sysadmin, patient_file_read,
         patient_file_add_edit, patient_file_del, patient_file_share,
         patient_file_change_primary_doctor, day_sheet_template_add_del,
         day_sheet_appointment_read, day_sheet_appointment_add_edit_del, billing_and_dx_read,
         billing_and_dx_add_edit, billing_and_dx_del, vitals_read, vitals_add,
         progress_note_read, progress_note_add, rx_read, rx_add, patient_doc_read,
         patient_doc_add_edit, patient_doc_del, pharmacy_add_edit_del,
         insurance_company_add_edit_del, transcription_edit, advanced_search, create_report;
END
$$;

-- A flag of 1 gives the permit; any other value takes it away.
CREATE OR REPLACE FUNCTION sp_permits_set_by_login(
    login_name text,
    process_admin integer, security_admin integer, access_to_quillchart integer,
    sysadmin integer, patient_file_read integer, patient_file_add_edit integer,
    patient_file_del integer, patient_file_share integer,
    patient_file_change_primary_doctor integer, day_sheet_template_add_del integer,
    day_sheet_appointment_read integer, day_sheet_appointment_add_edit_del integer,
    billing_and_dx_read integer, billing_and_dx_add_edit integer,
    billing_and_dx_del integer, vitals_read integer, vitals_add integer,
    progress_note_read integer, progress_note_add integer, rx_read integer,
    rx_add integer, patient_doc_read integer, patient_doc_add_edit integer,
    patient_doc_del integer, pharmacy_add_edit_del integer,
    insurance_company_add_edit_del integer, transcription_edit integer,
    advanced_search integer, create_report integer)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    flags integer[] := ARRAY[$2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16,
                             $17, $18, $19, $20, $21, $22, $23, $24, $25, $26, $27, $28, $29,
                             $30];
    permit record;
    member oid := login_admin_own_login($1);
    can_login boolean;
BEGIN
    IF member IS NULL THEN
        RAISE EXCEPTION 'The login % is not a login of this system.', input_excerpt($1);
    END IF;
    IF member = (SELECT r.oid FROM pg_roles r WHERE r.rolname = session_user) THEN
        RAISE EXCEPTION 'You can not edit your own permits.';
    END IF;
    FOR permit IN SELECT p.permit_no, p.role_name FROM table_permits p
                  WHERE p.role_name IS NOT NULL LOOP
        PERFORM login_admin_set_member($1, permit.role_name,
                                       coalesce(flags[permit.permit_no] = 1, false));
    END LOOP;
    PERFORM login_admin_set_member($1, 'quillchart_sysadmin', coalesce(flags[4] = 1, false));
    can_login := coalesce(flags[3] = 1, false);
    IF can_login IS DISTINCT FROM (SELECT r.rolcanlogin FROM pg_roles r WHERE r.oid = member) THEN
        EXECUTE format('ALTER ROLE %I %s', $1, CASE WHEN can_login THEN 'LOGIN' ELSE 'NOLOGIN' END);
    END IF;
    PERFORM sp_logs_save('', 3, 'Permits set for the login ' || $1 || ': '
                                || array_to_string(flags, ''));
END
$$;

-- Users ----------------------------------------------------------------------------------

-- The checks of a user's fields; null when they pass.
CREATE OR REPLACE FUNCTION login_admin_user_refusal(login_name text, first_name text,
                                                    last_name text, middle_name text,
                                                    user_type integer, description text)
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(
        too_long($2, 20, 'first name'), too_long($3, 20, 'last name'),
        too_long($4, 20, 'middle name'), too_long($6, 150, 'description'),
        CASE WHEN coalesce(btrim($1), '') = '' THEN 'Please enter en Login name.'
             WHEN btrim($1) ~ '^[0-9]+$' THEN 'The Login name cannot be a number.'
             WHEN btrim($1) ~ '[[:space:]]' THEN 'The Login name cannot contain spaces.'
             WHEN NOT login_admin_valid_name(btrim($1)) THEN 'The login name is not valid.'
             WHEN NOT EXISTS (SELECT 1 FROM table_user_kinds k WHERE k.user_type = $5)
                 THEN 'Please select a Type of User.' END)
$$;

CREATE OR REPLACE FUNCTION sp_user_add(login_name text, first_name text, last_name text,
                                       middle_name text, user_type integer, description text,
                                       OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    login text := btrim(coalesce($1, ''));
BEGIN
    str_result := login_admin_user_refusal($1, $2, $3, $4, $5, $6);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM table_users u WHERE lower(u.login_name) = lower(login)) THEN
        str_result := 'The user ' || login || ' exists already.';
        RETURN;
    END IF;
    IF login_admin_own_login(login) IS NULL THEN
        str_result := 'The login ' || login || ' does not exist on the server: add the login first.';
        RETURN;
    END IF;
    INSERT INTO table_users (login_name, user_type, first_name, last_name, middle_name, description)
    VALUES (login, $5, btrim(coalesce($2, '')), btrim(coalesce($3, '')),
            btrim(coalesce($4, '')), btrim(coalesce($6, '')));
    PERFORM login_admin_set_member(login, k.group_role, true)
    FROM table_user_kinds k WHERE k.user_type = $5;
    PERFORM permits_give_kind_defaults(login, $5);
    PERFORM sp_logs_save('', 3, 'User added: ' || login);
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_user_update(user_id integer, login_name text, first_name text,
                                          last_name text, middle_name text, user_type integer,
                                          description text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    old record;
BEGIN
    str_result := login_admin_user_refusal($2, $3, $4, $5, $6, $7);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    SELECT u.login_name, u.user_type INTO old FROM table_users u WHERE u.user_id = $1;
    IF old.login_name IS NULL OR old.login_name <> btrim($2) THEN
        str_result := 'The user does not exist.';
        RETURN;
    END IF;
    IF old.user_type <> $6 AND (old.login_name = session_user OR lower(old.login_name) = 'sysadmin') THEN
        str_result := 'The Type of User of this user cannot be changed.';
        RETURN;
    END IF;
    UPDATE table_users u
    SET first_name = btrim(coalesce($3, '')), last_name = btrim(coalesce($4, '')),
        middle_name = btrim(coalesce($5, '')), user_type = $6,
        description = CASE WHEN lower(u.login_name) = 'sysadmin' THEN u.description
                           ELSE btrim(coalesce($7, '')) END
    WHERE u.user_id = $1;
    IF old.user_type <> $6 AND login_admin_own_login(old.login_name) IS NOT NULL THEN
        PERFORM login_admin_set_member(old.login_name, k.group_role, k.user_type = $6)
        FROM table_user_kinds k;
    END IF;
    PERFORM sp_logs_save('', 3, 'User updated: ' || old.login_name);
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_user_delete(login_name text, user_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    kind_role text;
BEGIN
    IF lower($1) = 'sysadmin' THEN
        str_result := 'The user sysadmin cannot be deleted.';
        RETURN;
    END IF;
    IF lower($1) = lower(session_user::text) THEN
        str_result := 'You can not delete yourself.';
        RETURN;
    END IF;
    DELETE FROM table_users u WHERE u.user_id = $2 AND u.login_name = $1
    RETURNING (SELECT k.group_role FROM table_user_kinds k WHERE k.user_type = u.user_type)
    INTO kind_role;
    IF NOT FOUND THEN
        str_result := 'The user does not exist.';
        RETURN;
    END IF;
    IF login_admin_own_login($1) IS NOT NULL THEN
        PERFORM login_admin_set_member($1, kind_role, false);
    END IF;
    PERFORM sp_logs_save('', 3, 'User deleted: ' || $1);
    str_result := '';
EXCEPTION WHEN foreign_key_violation THEN
    str_result := 'The user ' || $1 || ' still has patients, bills or documents: '
                  'transfer them first.';
END
$$;

-- Ownership and rights -------------------------------------------------------------------

DO $$
DECLARE
    func regprocedure;
BEGIN
    FOR func IN
        SELECT p.oid::regprocedure FROM pg_proc p
        WHERE p.pronamespace = 'quillchart'::regnamespace
          AND p.proname IN ('login_admin_valid_name', 'login_admin_own_login',
                            'login_admin_is_verifier', 'login_admin_member',
                            'login_admin_set_member', 'login_admin_user_refusal',
                            'permits_give_kind_defaults', 'sp_user_add_login_to_ms_sql',
                            'sp_user_delete_login_from_ms_sql', 'sp_user_set_login_password',
                            'sp_user_get_login_list', 'sp_permits_get_by_login',
                            'sp_permits_set_by_login', 'sp_user_add', 'sp_user_update',
                            'sp_user_delete')
    LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO quillchart_login_admin', func);
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', func);
    END LOOP;
    FOR func IN
        SELECT to_regprocedure('quillchart.' || f.function_signature)
        FROM table_permit_functions f
        JOIN pg_proc p ON p.oid = to_regprocedure('quillchart.' || f.function_signature)
        WHERE p.proowner = 'quillchart_login_admin'::regrole
    LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO quillchart_permit_security_admin', func);
    END LOOP;
END
$$;
