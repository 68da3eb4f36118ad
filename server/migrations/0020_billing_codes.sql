-- The code tables billing looks codes up in, and the definitions of the billing levels.
--
-- * "cpt_code" holds procedure codes, "hcpcs" HCPCS Level II supply codes and "icd9diag" the
--   diagnosis codes of whichever code set the practice loads (ICD-10-CM, ICD-9-CM or both),
--   keyed by code set and code. quillchart-db import-codes fills them; nobody else writes.
-- * Codes are stored as published: upper case, no dot. A diagnosis code is shown and
--   returned with its dot (E119 reads "E11.9"); a code looked up may be typed with or
--   without the dot.
-- * Only codes that may go on a claim are found: ICD-10-CM headers (codes of a category
--   that has billable children) stay for the hierarchy but are never returned, nor are HCPCS
--   codes terminated before today.
-- * Medical and office staff look codes up; the searches take the table by number (1
--   "cpt_code", 2 "hcpcs", 3 "icd9diag"), the item check by kind (1 procedure, 2 diagnosis,
--   3 supply). Any other number finds nothing.

-- "words" holds the description's words for the searches; kept with the row so that a search
-- never recomputes them.
CREATE TABLE cpt_code (
    code text PRIMARY KEY CHECK (code ~ '^[0-9A-Z]{1,10}$'),
    description text NOT NULL,
    words tsvector GENERATED ALWAYS AS (to_tsvector('simple', description)) STORED
);
CREATE INDEX cpt_code_words ON cpt_code USING gin (words);

CREATE TABLE hcpcs (
    code text PRIMARY KEY CHECK (code ~ '^[0-9A-Z]{1,10}$'),
    description text NOT NULL,
    short_description text NOT NULL DEFAULT '',
    added_date date,
    termination_date date,
    words tsvector GENERATED ALWAYS AS (to_tsvector('simple', description)) STORED
);
CREATE INDEX hcpcs_words ON hcpcs USING gin (words);

CREATE TABLE icd9diag (
    code_system text NOT NULL CHECK (code_system IN ('ICD-10-CM', 'ICD-9-CM')),
    code text NOT NULL CHECK (code ~ '^[0-9A-Z]{1,10}$'),
    description text NOT NULL,
    billable boolean NOT NULL DEFAULT true,
    words tsvector GENERATED ALWAYS AS (to_tsvector('simple', description)) STORED,
    PRIMARY KEY (code_system, code)
);
CREATE INDEX icd9diag_code ON icd9diag (code COLLATE "C") WHERE billable;
CREATE INDEX icd9diag_words ON icd9diag USING gin (words) WHERE billable;

-- A code as the tables keep it: blanks and dots removed, upper case.
CREATE FUNCTION billing_code_key(typed text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT upper(translate(coalesce(typed, ''), ' .' || chr(9), ''))
$$;

-- The dotted form users read: ICD-10-CM and ICD-9-CM after the third character, ICD-9-CM
-- E codes after the fourth.
CREATE FUNCTION icd_display_code(code_system text, code text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE
        WHEN code_system = 'ICD-9-CM' AND left(code, 1) = 'E' AND length(code) > 4
            THEN left(code, 4) || '.' || substr(code, 5)
        WHEN length(code) > 3 THEN left(code, 3) || '.' || substr(code, 4)
        ELSE code END
$$;

-- The prefix-match query of a searched text: every word of it must start a word of the
-- description. Only letters and digits reach the query, so no text can change its syntax.
-- Null when the text holds no word.
CREATE FUNCTION billing_words_query(searched text) RETURNS tsquery
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT to_tsquery('simple', string_agg(w || ':*', ' & '))
    FROM regexp_split_to_table(lower(coalesce(searched, '')), '[^[:alnum:]]+') AS w
    WHERE w <> ''
$$;

-- The most rows a search returns: the lookup grid is read by eye, and a short word would
-- otherwise bring back a whole code set.
CREATE FUNCTION billing_search_limit() RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT 500 $$;

-- Codes of one table that start with the typed code, in code order.
CREATE FUNCTION sp_bill_search_by_code(table_number integer, word text)
    RETURNS TABLE (code text, description text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    prefix text := billing_code_key(check_length(word, 100, 'code to search for'));
BEGIN
    IF prefix = '' THEN
        RETURN;
    END IF;
    IF table_number = 1 THEN
        RETURN QUERY
        SELECT c.code, c.description FROM cpt_code c
        WHERE c.code COLLATE "C" >= prefix AND c.code COLLATE "C" < prefix || chr(1114111)
        ORDER BY c.code COLLATE "C" LIMIT billing_search_limit();
    ELSIF table_number = 2 THEN
        RETURN QUERY
        SELECT h.code, h.description FROM hcpcs h
        WHERE h.code COLLATE "C" >= prefix AND h.code COLLATE "C" < prefix || chr(1114111)
          AND (h.termination_date IS NULL OR h.termination_date >= current_date)
        ORDER BY h.code COLLATE "C" LIMIT billing_search_limit();
    ELSIF table_number = 3 THEN
        RETURN QUERY
        SELECT icd_display_code(d.code_system, d.code), d.description FROM icd9diag d
        WHERE d.billable
          AND d.code COLLATE "C" >= prefix AND d.code COLLATE "C" < prefix || chr(1114111)
        ORDER BY d.code COLLATE "C", d.code_system DESC LIMIT billing_search_limit();
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_search_by_code(integer, text)
    TO quillchart_medical, quillchart_office;

-- Codes of one table whose description has a word starting with each word typed, in code
-- order.
CREATE FUNCTION sp_bill_search_by_description(table_number integer, word text)
    RETURNS TABLE (code text, description text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    wanted tsquery := billing_words_query(check_length(word, 100, 'text to search for'));
BEGIN
    IF wanted IS NULL THEN
        RETURN;
    END IF;
    IF table_number = 1 THEN
        RETURN QUERY
        SELECT c.code, c.description FROM cpt_code c
        WHERE c.words @@ wanted
        ORDER BY c.code COLLATE "C" LIMIT billing_search_limit();
    ELSIF table_number = 2 THEN
        RETURN QUERY
        SELECT h.code, h.description FROM hcpcs h
        WHERE h.words @@ wanted
          AND (h.termination_date IS NULL OR h.termination_date >= current_date)
        ORDER BY h.code COLLATE "C" LIMIT billing_search_limit();
    ELSIF table_number = 3 THEN
        RETURN QUERY
        SELECT icd_display_code(d.code_system, d.code), d.description FROM icd9diag d
        WHERE d.billable AND d.words @@ wanted
        ORDER BY d.code COLLATE "C", d.code_system DESC LIMIT billing_search_limit();
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_search_by_description(integer, text)
    TO quillchart_medical, quillchart_office;

-- The description of one code of a kind (1 procedure, 2 diagnosis, 3 supply); no row when
-- the code is not there. A diagnosis code in both code sets answers from ICD-10-CM.
CREATE FUNCTION sp_bill_get_item_info(item_kind integer, item_code text)
    RETURNS TABLE (code text, description text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    wanted text := billing_code_key(check_length(item_code, 20, 'code'));
BEGIN
    IF item_kind = 1 THEN
        RETURN QUERY SELECT c.code, c.description FROM cpt_code c WHERE c.code = wanted;
    ELSIF item_kind = 2 THEN
        RETURN QUERY
        SELECT icd_display_code(d.code_system, d.code), d.description FROM icd9diag d
        WHERE d.code = wanted AND d.billable
        ORDER BY d.code_system DESC LIMIT 1;
    ELSIF item_kind = 3 THEN
        RETURN QUERY
        SELECT h.code, h.description FROM hcpcs h
        WHERE h.code = wanted
          AND (h.termination_date IS NULL OR h.termination_date >= current_date);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_get_item_info(integer, text)
    TO quillchart_medical, quillchart_office;

-- Every code of a table, for the recogniser of a code field (1 procedure, 2 diagnosis, 3
-- supply, as the item check numbers them): the code as users write it.
CREATE FUNCTION sp_bill_select_code_words(item_kind integer)
    RETURNS TABLE (code text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF item_kind = 1 THEN
        RETURN QUERY SELECT c.code FROM cpt_code c ORDER BY 1;
    ELSIF item_kind = 2 THEN
        RETURN QUERY
        SELECT DISTINCT icd_display_code(d.code_system, d.code) FROM icd9diag d
        WHERE d.billable ORDER BY 1;
    ELSIF item_kind = 3 THEN
        RETURN QUERY
        SELECT h.code FROM hcpcs h
        WHERE h.termination_date IS NULL OR h.termination_date >= current_date ORDER BY 1;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_select_code_words(integer)
    TO quillchart_medical, quillchart_office;

-- Definitions of the billing levels, shown by number: 1 to 4 the history and examination
-- levels, 5 to 8 the decision levels, 9 and 10 what history and examination cover.
CREATE TABLE table_text_help (
    help_number integer PRIMARY KEY,
    all_text text NOT NULL
);
INSERT INTO table_text_help VALUES
(1, E'Focused (problem focused)\r\n\r\n'
    'History: the chief complaint and a short account of the present illness.\r\n'
    'Examination: a limited look at the body area or organ system the complaint concerns.'),
(2, E'Expanded (expanded problem focused)\r\n\r\n'
    'History: the chief complaint, a short account of the present illness and a review of '
    'the organ system tied to the problem.\r\n'
    'Examination: the affected body area or organ system and any related ones with symptoms.'),
(3, E'Detailed\r\n\r\n'
    'History: the chief complaint, a full account of the present illness, a review of the '
    'systems tied to the problem and some others, and the relevant past, family or social '
    'history.\r\n'
    'Examination: an extended look at the affected body areas and the related organ systems.'),
(4, E'Comprehensive\r\n\r\n'
    'History: the chief complaint, a full account of the present illness, a review of the '
    'organ systems well beyond the problem, and the complete past, family and social '
    'history.\r\n'
    'Examination: a general multi-system examination or a complete examination of one organ '
    'system.'),
(5, E'SIMP: straightforward decision making\r\n\r\n'
    'One minor problem, little or no data to review, and a minimal risk of complications.'),
(6, E'LOW: decision making of low complexity\r\n\r\n'
    'A few problems or one stable chronic illness, limited data to review, and a low risk '
    'from the problem, the tests or the treatment.'),
(7, E'MED: decision making of moderate complexity\r\n\r\n'
    'Several problems or a chronic illness that is getting worse, a moderate amount of data '
    'to review, and a moderate risk, such as prescription drug management.'),
(8, E'HIGH: decision making of high complexity\r\n\r\n'
    'Many problems or a severe illness, extensive data to review, and a high risk, such as '
    'a threat to life or a decision about emergency surgery.'),
(9, E'Details of History\r\n\r\n'
    'The history is built from four parts:\r\n'
    '- Chief complaint: the reason for the visit, in the patient''s words.\r\n'
    '- History of the present illness: location, quality, severity, duration, timing, '
    'context, modifying factors and associated signs.\r\n'
    '- Review of systems: questions about each organ system.\r\n'
    '- Past, family and social history.\r\n'
    'The level (Focused to Comprehensive) follows how much of each part was taken.'),
(10, E'Details of Examination\r\n\r\n'
     'The examination covers body areas (head, neck, chest, abdomen, back, each extremity) '
     'and organ systems (eyes, ears-nose-throat, cardiovascular, respiratory, '
     'gastrointestinal, genitourinary, musculoskeletal, skin, neurological, psychiatric, '
     'blood and lymph).\r\n'
     'The level (Focused to Comprehensive) follows how many areas and systems were examined '
     'and in how much depth.');

CREATE FUNCTION sp_general_get_text_help(help_number integer)
    RETURNS TABLE (all_text text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT h.all_text FROM table_text_help h WHERE h.help_number = $1
$$;
GRANT EXECUTE ON FUNCTION sp_general_get_text_help(integer)
    TO quillchart_medical, quillchart_office;
