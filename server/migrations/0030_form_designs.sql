-- Form designs: a scanned paper form (JPEG) with its definition text, made in formstudio and
-- offered to doctors as forms or hand-outs.
--
-- * Administrators add designs, name them, switch them between active and inactive and
--   between form and hand-out, and delete them. A design is never edited in place: saving
--   in formstudio always adds a new one, so a form filed for a patient keeps the text and
--   picture it was filled on.
-- * A design that forms were filed on cannot be deleted (the filed forms would lose their
--   paper); it is de-activated instead.
-- * Doctors read the active designs (the form and hand-out lists) and load any design.
-- * Every text argument is checked against its limit first.

-- form_status: 1 form, 2 inactive form, 101 hand-out, 102 inactive hand-out.
CREATE TABLE table_formstudio (
    form_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    form_name text NOT NULL,
    form_status integer NOT NULL CHECK (form_status IN (1, 2, 101, 102)),
    form_text text NOT NULL,
    form_image bytea,
    created_by integer NOT NULL REFERENCES table_users,
    created_at timestamp(3) NOT NULL
);
CREATE INDEX table_formstudio_name ON table_formstudio (form_name, form_id);
-- formstudio's "Forms" window lists every design with its status.
GRANT SELECT (form_id, form_name, form_status) ON table_formstudio TO quillchart_sysadmin;

-- The limits of a design's texts. A definition holds at most 100 boxes of short texts.
CREATE FUNCTION form_design_text_refusal(form_name text, form_text text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(CASE WHEN btrim(coalesce(form_name, '')) = '' THEN 'Please enter a form name.' END,
                    too_long(form_name, 100, 'form name'),
                    too_long(form_text, 200000, 'form definition'))
$$;

CREATE FUNCTION sp_form_add_form(form_name text, form_text text, form_status integer,
                                 OUT form_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
BEGIN
    str_result := form_design_text_refusal(form_name, form_text);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF form_status IS NULL OR form_status NOT IN (1, 101) THEN
        str_result := 'Invalid status.';
        RETURN;
    END IF;
    INSERT INTO table_formstudio (form_name, form_status, form_text, created_by, created_at)
    VALUES (btrim(form_name), form_status, coalesce(form_text, ''),
            (SELECT v.user_id FROM session_viewer() v), localtimestamp)
    RETURNING table_formstudio.form_id INTO form_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_add_form(text, text, integer) TO quillchart_sysadmin;

-- The picture of a design just added; a design's picture is set once.
CREATE FUNCTION sp_form_add_form_image(form_id integer, form_image bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    found_rows integer;
BEGIN
    IF length(form_image) > 50 * 1024 * 1024 THEN
        RAISE EXCEPTION 'The form picture may have at most 52428800 bytes.'
            USING ERRCODE = 'string_data_right_truncation';
    END IF;
    UPDATE table_formstudio f SET form_image = form_image
    WHERE f.form_id = form_id AND f.form_image IS NULL;
    GET DIAGNOSTICS found_rows = ROW_COUNT;
    IF found_rows = 0 THEN
        RAISE EXCEPTION 'Form not found or its picture is already set.'
            USING ERRCODE = 'no_data_found';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_add_form_image(integer, bytea) TO quillchart_sysadmin;

-- One design with its definition and picture (the fifth column). No row for a missing id.
CREATE FUNCTION sp_form_load_form_from_database(form_id integer)
    RETURNS TABLE (form_id integer, form_name text, form_status integer, form_text text,
                   form_image bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT f.form_id, f.form_name, f.form_status, f.form_text, f.form_image
    FROM table_formstudio f WHERE f.form_id = $1
$$;
GRANT EXECUTE ON FUNCTION sp_form_load_form_from_database(integer)
    TO quillchart_sysadmin, quillchart_medical;

CREATE FUNCTION sp_form_set_name(form_id integer, new_name text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    str_result := form_design_text_refusal(new_name, '');
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    UPDATE table_formstudio f SET form_name = btrim(new_name) WHERE f.form_id = form_id;
    str_result := CASE WHEN FOUND THEN '' ELSE 'Form not found.' END;
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_set_name(integer, text) TO quillchart_sysadmin;

-- Any other status than 1, 2, 101 and 102 is refused with "Invalid status.".
CREATE FUNCTION sp_form_set_status(form_id integer, new_status integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF new_status IS NULL OR new_status NOT IN (1, 2, 101, 102) THEN
        str_result := 'Invalid status.';
        RETURN;
    END IF;
    UPDATE table_formstudio f SET form_status = new_status WHERE f.form_id = form_id;
    str_result := CASE WHEN FOUND THEN '' ELSE 'Form not found.' END;
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_set_status(integer, integer) TO quillchart_sysadmin;

-- The current designs, active ones first within each kind.
CREATE VIEW VIEW_forms_get_current AS
    SELECT f.form_id, f.form_name, f.form_status
    FROM table_formstudio f
    ORDER BY f.form_status, f.form_name, f.form_id;
GRANT SELECT ON VIEW_forms_get_current TO quillchart_sysadmin;

-- What a doctor is offered: active forms, and active hand-outs.
CREATE VIEW VIEW_form_select_forms_list AS
    SELECT f.form_id, f.form_name, f.form_status
    FROM table_formstudio f WHERE f.form_status = 1
    ORDER BY f.form_name, f.form_id;
GRANT SELECT ON VIEW_form_select_forms_list TO quillchart_medical, quillchart_sysadmin;

CREATE VIEW VIEW_form_select_hand_out_list AS
    SELECT f.form_id, f.form_name, f.form_status
    FROM table_formstudio f WHERE f.form_status = 101
    ORDER BY f.form_name, f.form_id;
GRANT SELECT ON VIEW_form_select_hand_out_list TO quillchart_medical, quillchart_sysadmin;

-- The two lists as calls, for clients that bind every value.
CREATE FUNCTION sp_form_select_offered_list(hand_outs integer)
    RETURNS TABLE (form_id integer, form_name text, form_status integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT f.form_id, f.form_name, f.form_status
    FROM table_formstudio f
    WHERE f.form_status = CASE WHEN $1 = 1 THEN 101 ELSE 1 END
    ORDER BY f.form_name, f.form_id
$$;
GRANT EXECUTE ON FUNCTION sp_form_select_offered_list(integer)
    TO quillchart_medical, quillchart_sysadmin;

-- Every design with its status, for formstudio's "Forms" window.
CREATE FUNCTION sp_form_select_designs()
    RETURNS TABLE (form_id integer, form_name text, form_status integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT f.form_id, f.form_name, f.form_status FROM table_formstudio f
    ORDER BY f.form_name, f.form_id
$$;
GRANT EXECUTE ON FUNCTION sp_form_select_designs() TO quillchart_sysadmin;
