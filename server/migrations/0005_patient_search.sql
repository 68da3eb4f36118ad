-- Advanced patient search. The program starts a working set, narrows it with one filter per
-- criterion and reads the result, all in one transaction. The sets live in temporary tables,
-- which are private to the session.
--
-- Matching rules:
--   * texts ignore case and the blanks around them;
--   * last names and postal codes: a range whose upper end also takes every value that
--     starts with it ("A" to "Z" takes "Zimmer"); postal codes also ignore inner blanks;
--   * city, state, pharmacy, insurance company: the whole value;
--   * history texts (medication list, allergies, histories, substance use, notes, risk
--     factors, obstetrical note): the text typed anywhere in the field, taken literally;
--   * dates: "before" and "after" leave the date itself out, "between" takes both ends;
--   * seen: a visit (an appointment the doctor closed) in the period;
--   * obstetrical G, P, A: the number itself.
--
-- Until a filter runs, the working set stands for every patient the user may see without
-- listing them, so the first filter adds its matches and each later one removes the rows
-- that fail it. Who may see a patient is applied where ids come in from the program and
-- where the result goes out.

CREATE SCHEMA quillchart_text;
-- Trigram indexes let a search for a word inside a history text use an index.
CREATE EXTENSION pg_trgm SCHEMA quillchart_text;

CREATE INDEX table_patients_city ON table_patients (lower(btrim(addr_city)));
CREATE INDEX table_patients_state ON table_patients (lower(btrim(addr_state_province)));
CREATE INDEX table_patients_postal_code
    ON table_patients ((upper(replace(addr_postal_code, ' ', '')) COLLATE "C"));
CREATE INDEX table_patients_pharmacy ON table_patients (pharmacy_id);
CREATE INDEX table_patients_medicines ON table_patients USING gin (medicines quillchart_text.gin_trgm_ops);
CREATE INDEX table_patients_allergies ON table_patients USING gin (allergies quillchart_text.gin_trgm_ops);
CREATE INDEX table_patients_past_medical_history
    ON table_patients USING gin (past_medical_history quillchart_text.gin_trgm_ops);
CREATE INDEX table_patients_family_history
    ON table_patients USING gin (family_history quillchart_text.gin_trgm_ops);
CREATE INDEX table_patients_substance_used
    ON table_patients USING gin (substance_used quillchart_text.gin_trgm_ops);
CREATE INDEX table_patients_notes ON table_patients USING gin (notes quillchart_text.gin_trgm_ops);
CREATE INDEX table_patients_risk_factors
    ON table_patients USING gin (risk_factors quillchart_text.gin_trgm_ops);
CREATE INDEX table_patient_obstetrical_note
    ON table_patient_obstetrical USING gin (note quillchart_text.gin_trgm_ops);

-- The session's search tables, made on first use.
CREATE FUNCTION search_tables() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF to_regclass('pg_temp.search_work') IS NULL THEN
        CREATE TEMPORARY TABLE search_work (patient_id integer PRIMARY KEY);
        CREATE TEMPORARY TABLE search_previous (patient_id integer PRIMARY KEY);
        -- every_patient: the working set stands for every visible patient.
        CREATE TEMPORARY TABLE search_state (every_patient boolean NOT NULL);
        INSERT INTO pg_temp.search_state VALUES (false);
    END IF;
END
$$;

-- True once, for the first filter after the working set was prepared: that filter adds its
-- matches, the later ones remove what fails them.
CREATE FUNCTION search_first_filter() RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    first boolean;
BEGIN
    PERFORM search_tables();
    SELECT every_patient INTO first FROM pg_temp.search_state;
    IF first THEN
        UPDATE pg_temp.search_state SET every_patient = false;
    END IF;
    RETURN first;
END
$$;

-- A text to look for anywhere in a field, with the pattern characters taken literally.
CREATE FUNCTION search_contains_pattern(value text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT '%' || replace(replace(replace(btrim(value), '\', '\\'), '%', '\%'), '_', '\_') || '%' $$;

CREATE FUNCTION sp_search_delete_temporal_tables() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    PERFORM search_tables();
    TRUNCATE pg_temp.search_work, pg_temp.search_previous;
    UPDATE pg_temp.search_state SET every_patient = false;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_delete_temporal_tables() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_prepare_temporal_table() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    PERFORM search_tables();
    TRUNCATE pg_temp.search_work;
    UPDATE pg_temp.search_state SET every_patient = true;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_prepare_temporal_table() TO quillchart_medical, quillchart_office;

-- Patient ids of an earlier result, one per line: first_tmp_table 1 puts them in the working
-- set (to narrow them), 0 in the set the result is added to. Ids the user may not see are
-- left out.
CREATE FUNCTION sp_search_fill_up_temporal_table(item_id_list text, first_tmp_table integer)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    ids integer[];
BEGIN
    PERFORM search_tables();
    IF EXISTS (SELECT 1 FROM regexp_split_to_table(coalesce(item_id_list, ''), '[\r\n]+') item
               WHERE btrim(item) <> '' AND btrim(item) !~ '^[0-9]{1,9}$') THEN
        RAISE EXCEPTION 'The list of patient ids is not valid.';
    END IF;
    SELECT coalesce(array_agg(DISTINCT btrim(item)::integer), '{}') INTO ids
    FROM regexp_split_to_table(coalesce(item_id_list, ''), '[\r\n]+') item
    WHERE btrim(item) <> '';
    IF first_tmp_table = 1 THEN
        UPDATE pg_temp.search_state SET every_patient = false;
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p, session_viewer() v
        WHERE p.patient_id = ANY (ids) AND v.user_id IS NOT NULL
          AND (v.sees_all OR p.owner_user_id = v.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = v.user_id))
        ON CONFLICT DO NOTHING;
    ELSE
        INSERT INTO pg_temp.search_previous
        SELECT p.patient_id FROM table_patients p, session_viewer() v
        WHERE p.patient_id = ANY (ids) AND v.user_id IS NOT NULL
          AND (v.sees_all OR p.owner_user_id = v.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = v.user_id))
        ON CONFLICT DO NOTHING;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_fill_up_temporal_table(text, integer)
    TO quillchart_medical, quillchart_office;

-- The result: the working set, with the earlier result when adding to it, the patients the
-- user may see only. Order 2 is by date of birth; anything else by name.
CREATE FUNCTION sp_search_get_result_after_process(add_to_previous integer, sort_order integer)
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
             lower(p.last_name) COLLATE "C", lower(p.first_name), p.dob, p.patient_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_get_result_after_process(integer, integer)
    TO quillchart_medical, quillchart_office;

-- Demographic filters. Each has the same two statements: add the matches when it is the
-- first filter, else remove from the working set the rows that do not match.

CREATE FUNCTION sp_search_filter_by_primary_doctor(primary_doctor_id integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.owner_user_id = primary_doctor_id;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.owner_user_id <> primary_doctor_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_primary_doctor(integer) TO quillchart_medical, quillchart_office;

-- search_by_dob: 0 before, 1 after, 2 between.
CREATE FUNCTION sp_search_filter_by_dob(search_by_dob integer, search_by_dob_to timestamp,
                                        search_by_dob_from timestamp) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    low date := CASE WHEN search_by_dob = 1 THEN search_by_dob_from::date + 1
                     WHEN search_by_dob = 2 THEN search_by_dob_from::date
                     ELSE '-infinity'::date END;
    high date := CASE WHEN search_by_dob = 0 THEN search_by_dob_to::date - 1
                      WHEN search_by_dob = 2 THEN search_by_dob_to::date
                      ELSE 'infinity'::date END;
BEGIN
    IF search_by_dob NOT IN (0, 1, 2) OR low IS NULL OR high IS NULL THEN
        RAISE EXCEPTION 'Invalid date of birth criterion.';
    END IF;
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.dob BETWEEN low AND high;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.dob NOT BETWEEN low AND high;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_dob(integer, timestamp, timestamp)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_sex(search_by_sex integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.sex = search_by_sex;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.sex <> search_by_sex;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_sex(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_marital_status(search_by_marital integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.marital_status = search_by_marital;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.marital_status <> search_by_marital;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_marital_status(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_ethnicity(search_by_ethnicity integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.ethnicity_code = search_by_ethnicity;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.ethnicity_code <> search_by_ethnicity;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_ethnicity(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_city(search_by_city text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    city text := lower(btrim(search_by_city));
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE lower(btrim(p.addr_city)) = city;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND lower(btrim(p.addr_city)) IS DISTINCT FROM city;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_city(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_state(search_by_state_prov text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    state text := lower(btrim(search_by_state_prov));
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE lower(btrim(p.addr_state_province)) = state;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id
          AND lower(btrim(p.addr_state_province)) IS DISTINCT FROM state;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_state(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_postal_code(search_by_zip_pc_from text,
                                                search_by_zip_pc_to text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    low text := upper(replace(coalesce(search_by_zip_pc_from, ''), ' ', ''));
    high text := upper(replace(coalesce(search_by_zip_pc_to, ''), ' ', '')) || chr(1114111);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p
        WHERE upper(replace(p.addr_postal_code, ' ', '')) COLLATE "C" >= low
          AND upper(replace(p.addr_postal_code, ' ', '')) COLLATE "C" < high;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id
          AND NOT (upper(replace(p.addr_postal_code, ' ', '')) COLLATE "C" >= low
                   AND upper(replace(p.addr_postal_code, ' ', '')) COLLATE "C" < high);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_postal_code(text, text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_pharmacy(search_by_pharmacy text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pharmacy integer := (SELECT ph._id FROM table_pharmacies ph
                         WHERE lower(ph._name) = lower(btrim(search_by_pharmacy)));
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.pharmacy_id = pharmacy;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.pharmacy_id IS DISTINCT FROM pharmacy;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_pharmacy(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_insurance(search_by_insurance text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    company integer := insurance_company_id_of(search_by_insurance);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT DISTINCT i.patient_id FROM table_patient_insurance i
        WHERE i.insurance_company_id = company;
    ELSE
        DELETE FROM pg_temp.search_work w
        WHERE NOT EXISTS (SELECT 1 FROM table_patient_insurance i
                          WHERE i.patient_id = w.patient_id AND i.insurance_company_id = company);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_insurance(text) TO quillchart_medical, quillchart_office;

-- Seen: a visit in the period; the rule is 0 before, 1 after, 2 between, as for the birth date.
CREATE FUNCTION sp_search_filtre_by_saw_date(search_by_patient_seen_rule integer,
                                             search_by_patient_seen_to timestamp,
                                             search_by_patient_seen_from timestamp) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    low date := CASE WHEN search_by_patient_seen_rule = 1 THEN search_by_patient_seen_from::date + 1
                     WHEN search_by_patient_seen_rule = 2 THEN search_by_patient_seen_from::date
                     ELSE '-infinity'::date END;
    high date := CASE WHEN search_by_patient_seen_rule = 0 THEN search_by_patient_seen_to::date - 1
                      WHEN search_by_patient_seen_rule = 2 THEN search_by_patient_seen_to::date
                      ELSE 'infinity'::date END;
BEGIN
    IF search_by_patient_seen_rule NOT IN (0, 1, 2) OR low IS NULL OR high IS NULL THEN
        RAISE EXCEPTION 'Invalid "patient seen" criterion.';
    END IF;
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT DISTINCT ap.patient_id FROM table_appointments ap
        WHERE ap.status = 5 AND ap.a_date BETWEEN low AND high;
    ELSE
        DELETE FROM pg_temp.search_work w
        WHERE NOT EXISTS (SELECT 1 FROM table_appointments ap
                          WHERE ap.patient_id = w.patient_id AND ap.status = 5
                            AND ap.a_date BETWEEN low AND high);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filtre_by_saw_date(integer, timestamp, timestamp)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_last_name(search_by_last_name_from text,
                                              search_by_last_name_to text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    low text := lower(btrim(coalesce(search_by_last_name_from, '')));
    high text := lower(btrim(coalesce(search_by_last_name_to, ''))) || chr(1114111);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" >= low AND lower(p.last_name) COLLATE "C" < high;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id
          AND NOT (lower(p.last_name) COLLATE "C" >= low AND lower(p.last_name) COLLATE "C" < high);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_last_name(text, text) TO quillchart_medical, quillchart_office;

-- History filters on the patient record's own texts.

CREATE FUNCTION sp_search_filter_by_medication(medication text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(medication);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.medicines ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.medicines NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_medication(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_allergy(allergy text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(allergy);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.allergies ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.allergies NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_allergy(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_med_history(history text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(history);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.past_medical_history ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.past_medical_history NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_med_history(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_family_history(history text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(history);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.family_history ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.family_history NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_family_history(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_substance(substance text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(substance);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.substance_used ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.substance_used NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_substance(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_notes(note text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(note);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.notes ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.notes NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_notes(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_risk_factors(risk text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(risk);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT p.patient_id FROM table_patients p WHERE p.risk_factors ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w USING table_patients p
        WHERE p.patient_id = w.patient_id AND p.risk_factors NOT ILIKE pattern;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_risk_factors(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_obstetrical_hist_note(note text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    pattern text := search_contains_pattern(note);
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT o.patient_id FROM table_patient_obstetrical o WHERE o.note ILIKE pattern;
    ELSE
        DELETE FROM pg_temp.search_work w
        WHERE NOT EXISTS (SELECT 1 FROM table_patient_obstetrical o
                          WHERE o.patient_id = w.patient_id AND o.note ILIKE pattern);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_obstetrical_hist_note(text)
    TO quillchart_medical, quillchart_office;

-- G, P and A: which of the three counts, then the number.
CREATE FUNCTION search_filter_by_obstetrical_count(which text, wanted integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF search_first_filter() THEN
        INSERT INTO pg_temp.search_work
        SELECT o.patient_id FROM table_patient_obstetrical o
        WHERE CASE which WHEN 'g' THEN o.g WHEN 'p' THEN o.p ELSE o.a END = wanted;
    ELSE
        DELETE FROM pg_temp.search_work w
        WHERE NOT EXISTS (SELECT 1 FROM table_patient_obstetrical o
                          WHERE o.patient_id = w.patient_id
                            AND CASE which WHEN 'g' THEN o.g WHEN 'p' THEN o.p ELSE o.a END = wanted);
    END IF;
END
$$;

CREATE FUNCTION sp_search_filter_by_obstetrical_hist_g(g integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_filter_by_obstetrical_count('g', $1) $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_obstetrical_hist_g(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_obstetrical_hist_p(p integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_filter_by_obstetrical_count('p', $1) $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_obstetrical_hist_p(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_obstetrical_hist_a(a integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_filter_by_obstetrical_count('a', $1) $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_obstetrical_hist_a(integer) TO quillchart_medical, quillchart_office;

-- Filters over records this database does not keep yet (prescriptions, diagnoses, progress
-- notes, problems, filed forms). They refuse rather than find nothing; the migrations that
-- bring those records replace them.
CREATE FUNCTION search_not_available(what text) RETURNS void
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION 'Searching by % is not available: this database keeps no % yet.', what, what
        USING ERRCODE = 'feature_not_supported';
END
$$;

CREATE FUNCTION sp_search_filter_by_ndc_din(ndc_din text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_not_available('prescriptions') $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_ndc_din(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_diagnosis(diagnosis text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_not_available('diagnoses') $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_diagnosis(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_icd(icd text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_not_available('diagnoses') $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_icd(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_complaint(complaint text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_not_available('progress notes') $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_complaint(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_problem(problem text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_not_available('problems') $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_problem(text) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_search_filter_by_generated_form(generated_period integer, form_id integer,
                                                   from_date timestamp, to_date timestamp)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_not_available('filed forms') $$;
GRANT EXECUTE ON FUNCTION sp_search_filter_by_generated_form(integer, integer, timestamp, timestamp)
    TO quillchart_medical, quillchart_office;

-- The lists of the search window.

CREATE FUNCTION sp_pharmacy_select_list_to_search_option() RETURNS TABLE (_id integer, _name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT ph._id, ph._name FROM table_pharmacies ph ORDER BY lower(ph._name) $$;
GRANT EXECUTE ON FUNCTION sp_pharmacy_select_list_to_search_option() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_insurance_comp_select_list_to_search_option()
    RETURNS TABLE (_id integer, _name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT c._id, c._name FROM table_ins_companies c ORDER BY lower(c._name) $$;
GRANT EXECUTE ON FUNCTION sp_insurance_comp_select_list_to_search_option()
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_user_select_primary_doctor_list()
    RETURNS TABLE (user_id integer, last_name text, first_name text, middle_name text,
                   login_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id, u.last_name, u.first_name, u.middle_name, u.login_name
    FROM table_users u WHERE u.user_type = 2
    ORDER BY lower(u.last_name), lower(u.first_name), u.login_name
$$;
GRANT EXECUTE ON FUNCTION sp_user_select_primary_doctor_list() TO quillchart_medical, quillchart_office;

-- Filed forms are not kept yet, so there is no form to search by.
CREATE FUNCTION sp_form_select_list() RETURNS TABLE (form_id integer, form_name text)
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT NULL::integer, NULL::text WHERE false $$;
GRANT EXECUTE ON FUNCTION sp_form_select_list() TO quillchart_medical, quillchart_office;
