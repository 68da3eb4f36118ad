-- What a session needs: the date format set after each connect, the size check, the
-- audit log's writer and the connected user's own record.
-- Every function answers for session_user, the login that connected; none takes a
-- user id from the client.

-- The programs write dates year first ('2007/03/02'); output stays ISO, which the
-- ODBC driver reads. Touches no table, so it runs with the caller's rights.
CREATE FUNCTION sp_general_set_sql_format() RETURNS void
    LANGUAGE plpgsql
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    PERFORM set_config('DateStyle', 'ISO, YMD', false);
END
$$;
GRANT EXECUTE ON FUNCTION sp_general_set_sql_format()
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- The desktop edition of the older server had a size limit; this server has none.
CREATE FUNCTION sp_general_check_msde(OUT is_msde integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT 0 $$;
GRANT EXECUTE ON FUNCTION sp_general_check_msde()
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- The database's size as the size check reads it: "12.34 MB".
CREATE FUNCTION sp_spaceused(OUT database_name text, OUT database_size text)
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
    AS $$
        SELECT current_database()::text,
               to_char(pg_database_size(current_database()) / 1048576.0, 'FM999999999990.00') || ' MB'
    $$;
GRANT EXECUTE ON FUNCTION sp_spaceused()
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- One audit row. The time and the login are the server's; the caller gives only the
-- patient's file id (empty for none), the category and the text.
CREATE FUNCTION sp_logs_save(patient_file_id text, category integer, log_info text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$
        INSERT INTO table_logs (log_date_time, login_name, category, log_info, patient_file_id)
        VALUES (localtimestamp(3), session_user, sp_logs_save.category,
                coalesce(sp_logs_save.log_info, ''), coalesce(sp_logs_save.patient_file_id, ''))
    $$;
GRANT EXECUTE ON FUNCTION sp_logs_save(text, integer, text)
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- The connected login's own row; no row when the login has none.
CREATE FUNCTION sp_user_get_self_info()
    RETURNS TABLE (user_id integer, login_name text, user_type integer,
                   first_name text, middle_name text, last_name text,
                   addr_street_number text, addr_apt text, addr_city text, addr_state text,
                   addr_postal_code text, phone text, fax text, e_mail text, dea text,
                   signature bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$
        SELECT u.user_id, u.login_name, u.user_type, u.first_name, u.middle_name, u.last_name,
               u.addr_street_number, u.addr_apt, u.addr_city, u.addr_state, u.addr_postal_code,
               u.phone, u.fax, u.e_mail, u.dea, u.signature
        FROM table_users u
        WHERE u.login_name = session_user
    $$;
GRANT EXECUTE ON FUNCTION sp_user_get_self_info()
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- The contact details a user keeps up themselves.
CREATE FUNCTION sp_user_set_self_information(phone text, fax text, addr_street_number text,
                                             addr_apt text, addr_city text, addr_state text,
                                             addr_postal_code text, e_mail text, dea text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    UPDATE table_users u
    SET phone = coalesce(sp_user_set_self_information.phone, ''),
        fax = coalesce(sp_user_set_self_information.fax, ''),
        addr_street_number = coalesce(sp_user_set_self_information.addr_street_number, ''),
        addr_apt = coalesce(sp_user_set_self_information.addr_apt, ''),
        addr_city = coalesce(sp_user_set_self_information.addr_city, ''),
        addr_state = coalesce(sp_user_set_self_information.addr_state, ''),
        addr_postal_code = coalesce(sp_user_set_self_information.addr_postal_code, ''),
        e_mail = coalesce(sp_user_set_self_information.e_mail, ''),
        dea = coalesce(sp_user_set_self_information.dea, '')
    WHERE u.login_name = session_user;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'user not found in the users table.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_user_set_self_information(text, text, text, text, text, text, text, text, text)
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;

-- The user's signature picture (ISF or JPEG), sent after the details in their transaction.
CREATE FUNCTION sp_user_set_self_information_image(signature bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    UPDATE table_users u
    SET signature = nullif(sp_user_set_self_information_image.signature, ''::bytea)
    WHERE u.login_name = session_user;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'user not found in the users table.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_user_set_self_information_image(bytea)
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;
