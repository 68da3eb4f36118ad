-- Advanced search as one query. The filters now only note their criterion; the result
-- procedure runs every criterion of the search in one statement, so that the server starts
-- from the most selective index instead of narrowing a large working set step by step. The
-- matching rules stay those of 0005_patient_search.sql.
--
-- The statement is put together from fixed conditions, one per kind of criterion, with the
-- values quoted by format(%L).

-- The session's search tables, each made on first use.
CREATE OR REPLACE FUNCTION search_tables() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF to_regclass('pg_temp.search_work') IS NULL THEN
        CREATE TEMPORARY TABLE search_work (patient_id integer PRIMARY KEY);
    END IF;
    IF to_regclass('pg_temp.search_previous') IS NULL THEN
        CREATE TEMPORARY TABLE search_previous (patient_id integer PRIMARY KEY);
    END IF;
    IF to_regclass('pg_temp.search_state') IS NULL THEN
        -- every_patient: the working set stands for every visible patient.
        CREATE TEMPORARY TABLE search_state (every_patient boolean NOT NULL);
        INSERT INTO pg_temp.search_state VALUES (false);
    END IF;
    IF to_regclass('pg_temp.search_criteria') IS NULL THEN
        CREATE TEMPORARY TABLE search_criteria (
            ordinal serial PRIMARY KEY,
            kind text NOT NULL,
            number integer,
            low_date date,
            high_date date,
            low_text text,
            high_text text
        );
    END IF;
END
$$;

CREATE FUNCTION search_add_criterion(kind text, number integer DEFAULT NULL,
                                     low_date date DEFAULT NULL, high_date date DEFAULT NULL,
                                     low_text text DEFAULT NULL, high_text text DEFAULT NULL)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    PERFORM search_tables();
    INSERT INTO pg_temp.search_criteria (kind, number, low_date, high_date, low_text, high_text)
    VALUES (kind, number, low_date, high_date, low_text, high_text);
END
$$;

-- The condition on a patient row "p" of one criterion.
CREATE FUNCTION search_condition(kind text, number integer, low_date date, high_date date,
                                 low_text text, high_text text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    condition text;
BEGIN
    condition := CASE kind
        WHEN 'primary_doctor' THEN format('p.owner_user_id = %L', number)
        WHEN 'dob' THEN format('p.dob BETWEEN %L AND %L', low_date, high_date)
        WHEN 'sex' THEN format('p.sex = %L', number)
        WHEN 'marital_status' THEN format('p.marital_status = %L', number)
        WHEN 'ethnicity' THEN format('p.ethnicity_code = %L', number)
        WHEN 'city' THEN format('lower(btrim(p.addr_city)) = %L', low_text)
        WHEN 'state' THEN format('lower(btrim(p.addr_state_province)) = %L', low_text)
        WHEN 'postal_code' THEN format(
            'upper(replace(p.addr_postal_code, '' '', '''')) COLLATE "C" >= %L '
            'AND upper(replace(p.addr_postal_code, '' '', '''')) COLLATE "C" < %L',
            low_text, high_text)
        WHEN 'pharmacy' THEN format('p.pharmacy_id = %L', number)
        WHEN 'insurance' THEN format(
            'EXISTS (SELECT 1 FROM table_patient_insurance i WHERE i.patient_id = p.patient_id '
            'AND i.insurance_company_id = %L)', number)
        WHEN 'seen' THEN format(
            'EXISTS (SELECT 1 FROM table_appointments ap WHERE ap.patient_id = p.patient_id '
            'AND ap.status = 5 AND ap.a_date BETWEEN %L AND %L)', low_date, high_date)
        WHEN 'last_name' THEN format(
            'lower(p.last_name) COLLATE "C" >= %L AND lower(p.last_name) COLLATE "C" < %L',
            low_text, high_text)
        WHEN 'medicines' THEN format('p.medicines ILIKE %L', low_text)
        WHEN 'allergies' THEN format('p.allergies ILIKE %L', low_text)
        WHEN 'past_medical_history' THEN format('p.past_medical_history ILIKE %L', low_text)
        WHEN 'family_history' THEN format('p.family_history ILIKE %L', low_text)
        WHEN 'substance_used' THEN format('p.substance_used ILIKE %L', low_text)
        WHEN 'notes' THEN format('p.notes ILIKE %L', low_text)
        WHEN 'risk_factors' THEN format('p.risk_factors ILIKE %L', low_text)
        WHEN 'obstetrical_note' THEN format(
            'EXISTS (SELECT 1 FROM table_patient_obstetrical o WHERE o.patient_id = p.patient_id '
            'AND o.note ILIKE %L)', low_text)
        WHEN 'obstetrical_g' THEN format(
            'EXISTS (SELECT 1 FROM table_patient_obstetrical o WHERE o.patient_id = p.patient_id '
            'AND o.g = %L)', number)
        WHEN 'obstetrical_p' THEN format(
            'EXISTS (SELECT 1 FROM table_patient_obstetrical o WHERE o.patient_id = p.patient_id '
            'AND o.p = %L)', number)
        WHEN 'obstetrical_a' THEN format(
            'EXISTS (SELECT 1 FROM table_patient_obstetrical o WHERE o.patient_id = p.patient_id '
            'AND o.a = %L)', number)
    END;
    IF condition IS NULL THEN
        RAISE EXCEPTION 'Unknown search criterion "%".', kind;
    END IF;
    RETURN condition;
END
$$;

CREATE OR REPLACE FUNCTION sp_search_delete_temporal_tables() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    PERFORM search_tables();
    TRUNCATE pg_temp.search_work, pg_temp.search_previous, pg_temp.search_criteria;
    UPDATE pg_temp.search_state SET every_patient = false;
END
$$;

CREATE OR REPLACE FUNCTION sp_search_prepare_temporal_table() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    PERFORM search_tables();
    TRUNCATE pg_temp.search_work, pg_temp.search_criteria;
    UPDATE pg_temp.search_state SET every_patient = true;
END
$$;

-- The patients the criteria select (within the working set), with the earlier result when
-- adding to it; visible ones only. Order 2 is by date of birth; anything else by name.
CREATE OR REPLACE FUNCTION sp_search_get_result_after_process(add_to_previous integer,
                                                              sort_order integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, middle_name text,
                   dob date, home_phone text, work_phone text, file_id text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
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
    PERFORM search_tables();
    SELECT st.every_patient INTO every_patient FROM pg_temp.search_state st;
    IF NOT every_patient THEN
        conditions := ' AND p.patient_id IN (SELECT w.patient_id FROM pg_temp.search_work w)';
    END IF;
    FOR criterion IN SELECT * FROM pg_temp.search_criteria ORDER BY ordinal LOOP
        conditions := conditions || ' AND ' || search_condition(
            criterion.kind, criterion.number, criterion.low_date, criterion.high_date,
            criterion.low_text, criterion.high_text);
    END LOOP;
    statement := 'SELECT ' || columns || ' FROM table_patients p, session_viewer() v WHERE '
                 || visible || conditions;
    IF add_to_previous = 1 THEN
        statement := statement || ' UNION SELECT ' || columns
                     || ' FROM table_patients p, session_viewer() v WHERE ' || visible
                     || ' AND p.patient_id IN (SELECT pr.patient_id FROM pg_temp.search_previous pr)';
    END IF;
    RETURN QUERY EXECUTE
        'SELECT r.patient_id, r.last_name, r.first_name, r.middle_name, r.dob, r.home_phone, '
        'r.work_phone, r.file_id FROM (' || statement || ') r '
        'ORDER BY CASE WHEN $1 = 2 THEN r.dob END, r.last_name COLLATE "und-x-icu", '
        'r.first_name COLLATE "und-x-icu", r.dob, r.patient_id'
        USING sort_order;
END
$$;

-- The filters note their criterion.

CREATE OR REPLACE FUNCTION sp_search_filter_by_primary_doctor(primary_doctor_id integer)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('primary_doctor', number => $1) $$;

-- The first and last day a rule of 0 before, 1 after or 2 between takes.
CREATE FUNCTION search_period(rule integer, to_date timestamp, from_date timestamp,
                              OUT low date, OUT high date)
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    low := CASE WHEN rule = 1 THEN from_date::date + 1
                WHEN rule = 2 THEN from_date::date
                ELSE '-infinity'::date END;
    high := CASE WHEN rule = 0 THEN to_date::date - 1
                 WHEN rule = 2 THEN to_date::date
                 ELSE 'infinity'::date END;
    IF rule IS NULL OR rule NOT IN (0, 1, 2) OR low IS NULL OR high IS NULL THEN
        RAISE EXCEPTION 'Invalid date criterion.';
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_dob(search_by_dob integer,
                                                   search_by_dob_to timestamp,
                                                   search_by_dob_from timestamp) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('dob', low_date => period.low, high_date => period.high)
    FROM search_period($1, $2, $3) AS period
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_sex(search_by_sex integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('sex', number => $1) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_marital_status(search_by_marital integer)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('marital_status', number => $1) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_ethnicity(search_by_ethnicity integer)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('ethnicity', number => $1) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_city(search_by_city text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('city', low_text => lower(btrim($1))) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_state(search_by_state_prov text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('state', low_text => lower(btrim($1))) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_postal_code(search_by_zip_pc_from text,
                                                           search_by_zip_pc_to text)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('postal_code',
                                low_text => upper(replace(coalesce($1, ''), ' ', '')),
                                high_text => upper(replace(coalesce($2, ''), ' ', ''))
                                             || chr(1114111))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_pharmacy(search_by_pharmacy text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('pharmacy',
                                number => (SELECT ph._id FROM table_pharmacies ph
                                           WHERE lower(ph._name) = lower(btrim($1))))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_insurance(search_by_insurance text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('insurance', number => insurance_company_id_of($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filtre_by_saw_date(search_by_patient_seen_rule integer,
                                                        search_by_patient_seen_to timestamp,
                                                        search_by_patient_seen_from timestamp)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('seen', low_date => period.low, high_date => period.high)
    FROM search_period($1, $2, $3) AS period
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_last_name(search_by_last_name_from text,
                                                         search_by_last_name_to text)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('last_name', low_text => lower(btrim(coalesce($1, ''))),
                                high_text => lower(btrim(coalesce($2, ''))) || chr(1114111))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_medication(medication text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('medicines', low_text => search_contains_pattern($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_allergy(allergy text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('allergies', low_text => search_contains_pattern($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_med_history(history text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('past_medical_history', low_text => search_contains_pattern($1))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_family_history(history text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('family_history', low_text => search_contains_pattern($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_substance(substance text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('substance_used', low_text => search_contains_pattern($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_notes(note text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('notes', low_text => search_contains_pattern($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_risk_factors(risk text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('risk_factors', low_text => search_contains_pattern($1)) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_obstetrical_hist_note(note text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT search_add_criterion('obstetrical_note', low_text => search_contains_pattern($1))
$$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_obstetrical_hist_g(g integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('obstetrical_g', number => $1) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_obstetrical_hist_p(p integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('obstetrical_p', number => $1) $$;

CREATE OR REPLACE FUNCTION sp_search_filter_by_obstetrical_hist_a(a integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT search_add_criterion('obstetrical_a', number => $1) $$;

-- The step-by-step narrowing is gone.
DROP FUNCTION search_filter_by_obstetrical_count(text, integer);
DROP FUNCTION search_first_filter();
