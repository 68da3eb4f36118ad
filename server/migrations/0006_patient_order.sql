-- Names are listed in the order people read them: accented letters with their plain
-- letters ("Bélanger" between "Bean" and "Bell"), case aside. Lookups keep their indexes;
-- only the order of what they found changes.

CREATE OR REPLACE FUNCTION visible_patients(criterion integer, name_1 text, name_2 text, born date)
    RETURNS SETOF patient_list_row
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    viewer record;
    last_text text := lower(coalesce(btrim(name_1), ''));
    first_text text := lower(coalesce(btrim(name_2), ''));
BEGIN
    SELECT * INTO viewer FROM session_viewer();
    IF viewer.user_id IS NULL THEN
        RETURN;
    END IF;
    IF criterion = 1 THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" >= last_text
          AND lower(p.last_name) COLLATE "C" < last_text || chr(1114111)
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY p.last_name COLLATE "und-x-icu", p.first_name COLLATE "und-x-icu", p.dob,
                 p.patient_id;
    ELSIF criterion = 2 THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE p.dob = born
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY p.last_name COLLATE "und-x-icu", p.first_name COLLATE "und-x-icu", p.patient_id;
    ELSIF criterion = 3 THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE p.file_id = btrim(name_1)
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id));
    ELSIF criterion = 4 AND last_text <> '' AND first_text <> '' THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" = last_text AND lower(p.first_name) = first_text
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY p.dob, p.patient_id;
    ELSIF criterion = 4 AND last_text <> '' THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" = last_text
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY p.first_name COLLATE "und-x-icu", p.dob, p.patient_id;
    ELSIF criterion = 4 AND first_text <> '' THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.first_name) = first_text
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY p.last_name COLLATE "und-x-icu", p.dob, p.patient_id;
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION sp_search_get_result_after_process(add_to_previous integer,
                                                              sort_order integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, middle_name text,
                   dob date, home_phone text, work_phone text, file_id text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    every_patient boolean;
BEGIN
    PERFORM search_tables();
    SELECT st.every_patient INTO every_patient FROM pg_temp.search_state st;
    RETURN QUERY
    SELECT p.patient_id, p.last_name, p.first_name, p.middle_name, p.dob,
           coalesce(p.home_phone, ''), coalesce(p.work_phone, ''), p.file_id
    FROM table_patients p, session_viewer() v
    WHERE (every_patient
           OR p.patient_id IN (SELECT w.patient_id FROM pg_temp.search_work w
                               UNION
                               SELECT pr.patient_id FROM pg_temp.search_previous pr
                               WHERE add_to_previous = 1))
      AND v.user_id IS NOT NULL
      AND (v.sees_all OR p.owner_user_id = v.user_id OR p.open_file = 1
           OR EXISTS (SELECT 1 FROM table_patient_sharing s
                      WHERE s.patient_id = p.patient_id AND s.doctor_id = v.user_id))
    ORDER BY CASE WHEN sort_order = 2 THEN p.dob END,
             p.last_name COLLATE "und-x-icu", p.first_name COLLATE "und-x-icu", p.dob,
             p.patient_id;
END
$$;
