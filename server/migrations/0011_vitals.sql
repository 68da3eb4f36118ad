-- Vital signs: four kinds, each a table of dated, signed values that are either text or a
-- handwriting payload. The procedures name the kind by number (1 blood pressure, 2 weight,
-- 3 and 4 the two others); the table behind a number comes from a fixed list.

CREATE TABLE table_patient_info_bp (
    vital_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    a_date_time timestamp(3) NOT NULL DEFAULT localtimestamp,
    user_id integer NOT NULL REFERENCES table_users,
    str_value text NOT NULL DEFAULT '',
    image_value bytea
);
CREATE TABLE table_patient_info_weight (LIKE table_patient_info_bp INCLUDING ALL);
CREATE TABLE table_patient_info_other_1 (LIKE table_patient_info_bp INCLUDING ALL);
CREATE TABLE table_patient_info_other_2 (LIKE table_patient_info_bp INCLUDING ALL);
ALTER TABLE table_patient_info_weight
    ADD FOREIGN KEY (patient_id) REFERENCES table_patients ON DELETE CASCADE,
    ADD FOREIGN KEY (user_id) REFERENCES table_users;
ALTER TABLE table_patient_info_other_1
    ADD FOREIGN KEY (patient_id) REFERENCES table_patients ON DELETE CASCADE,
    ADD FOREIGN KEY (user_id) REFERENCES table_users;
ALTER TABLE table_patient_info_other_2
    ADD FOREIGN KEY (patient_id) REFERENCES table_patients ON DELETE CASCADE,
    ADD FOREIGN KEY (user_id) REFERENCES table_users;
CREATE INDEX table_patient_info_bp_patient ON table_patient_info_bp (patient_id, a_date_time DESC);
CREATE INDEX table_patient_info_weight_patient
    ON table_patient_info_weight (patient_id, a_date_time DESC);
CREATE INDEX table_patient_info_other_1_patient
    ON table_patient_info_other_1 (patient_id, a_date_time DESC);
CREATE INDEX table_patient_info_other_2_patient
    ON table_patient_info_other_2 (patient_id, a_date_time DESC);

-- The table of a vital number; null for any other number.
CREATE FUNCTION vital_table(vital_number integer) RETURNS text
    LANGUAGE sql IMMUTABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT (ARRAY['table_patient_info_bp', 'table_patient_info_weight',
                  'table_patient_info_other_1', 'table_patient_info_other_2'])[vital_number]
$$;

-- Newest first; at most row_limit rows (null: all of them).
CREATE FUNCTION vital_rows(vital_number integer, the_patient_id integer, row_limit integer)
    RETURNS TABLE (a_date_time timestamp(3), user_in text, str_value text, image_value bytea)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    kind text := vital_table(vital_number);
BEGIN
    IF kind IS NULL THEN
        RAISE EXCEPTION 'unknown vital number %', vital_number;
    END IF;
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY EXECUTE format(
            'SELECT v.a_date_time, user_display_name(v.user_id), v.str_value, v.image_value '
            'FROM %I v WHERE v.patient_id = $1 ORDER BY v.a_date_time DESC, v.vital_id DESC '
            'LIMIT $2', kind)
        USING the_patient_id, row_limit;
    END IF;
END
$$;

CREATE FUNCTION sp_vitals_get_last_vital(vital_number integer, patient_id integer)
    RETURNS TABLE (a_date_time timestamp(3), user_in text, str_value text, image_value bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM vital_rows($1, $2, 1) $$;
GRANT EXECUTE ON FUNCTION sp_vitals_get_last_vital(integer, integer) TO quillchart_medical;

CREATE FUNCTION sp_vitals_get_last_5_vitals(vital_number integer, patient_id integer)
    RETURNS TABLE (a_date_time timestamp(3), user_in text, str_value text, image_value bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM vital_rows($1, $2, 5) $$;
GRANT EXECUTE ON FUNCTION sp_vitals_get_last_5_vitals(integer, integer) TO quillchart_medical;

CREATE FUNCTION sp_vitals_get_vitals(vital_number integer, patient_id integer)
    RETURNS TABLE (a_date_time timestamp(3), user_in text, str_value text, image_value bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM vital_rows($1, $2, NULL) $$;
GRANT EXECUTE ON FUNCTION sp_vitals_get_vitals(integer, integer) TO quillchart_medical;

-- A value is signed by the connected user; the user_in the client sends is not trusted.
CREATE FUNCTION sp_vitals_save_vital(vital_number integer, patient_id integer, user_in text,
                                     str_value text, OUT vital_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    kind text := vital_table(vital_number);
BEGIN
    str_result := '';
    IF kind IS NULL THEN
        str_result := 'Unknown vital.';
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    EXECUTE format('INSERT INTO %I (patient_id, user_id, str_value) VALUES ($1, $2, $3) '
                   'RETURNING vital_id', kind)
    INTO vital_id
    USING patient_id, (SELECT v.user_id FROM session_viewer() v), coalesce(str_value, '');
END
$$;
GRANT EXECUTE ON FUNCTION sp_vitals_save_vital(integer, integer, text, text) TO quillchart_medical;

-- The handwriting of a value just saved; only its writer may set it.
CREATE FUNCTION sp_vitals_save_vital_ink(vital_number integer, vital_id integer,
                                         image_value bytea)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    kind text := vital_table(vital_number);
    owner_id integer;
    the_patient_id integer;
BEGIN
    IF kind IS NULL THEN
        RAISE EXCEPTION 'unknown vital number %', vital_number;
    END IF;
    EXECUTE format('SELECT user_id, patient_id FROM %I WHERE vital_id = $1', kind)
    INTO owner_id, the_patient_id USING vital_id;
    IF the_patient_id IS NULL THEN
        RAISE EXCEPTION 'vital % not found', vital_id;
    END IF;
    IF NOT check_patient_access(the_patient_id)
       OR owner_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v) THEN
        RAISE EXCEPTION 'permission denied for vital %', vital_id
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    EXECUTE format('UPDATE %I SET image_value = $1 WHERE vital_id = $2', kind)
    USING image_value, vital_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_vitals_save_vital_ink(integer, integer, bytea) TO quillchart_medical;
