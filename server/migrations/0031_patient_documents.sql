-- The patient's documents: forms filled and filed by doctors, and imported or scanned files
-- (PDF, JPEG, RTF).
--
-- * Visibility as for notes: a caller reads, files, recategorises and deletes documents
--   only of patients they may see (check_patient_access). A document of a hidden patient
--   answers exactly as a missing one: no rows from a read, "Document not found." from a
--   write, and no text names a patient.
-- * Doctors file forms; doctors and office staff file imported documents, list, view,
--   recategorise and delete documents.
-- * The signature of a filed or recategorised document is the caller's initials, worked out
--   here from the caller's user record; the writer is session_user's user.
-- * A category code is a base (0-8 Referrals ... Former, 20 Other, 40 Unsigned) plus an
--   importance (0 Normal, 100 Flag, 200 Alert); any other code is refused. Only JPEG
--   documents may be Unsigned.
-- * Payloads (ink, file contents) are bound bytes with a size limit.

-- The initials of the caller's first, middle and last names, upper case.
CREATE FUNCTION session_initials() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT upper(left(u.first_name, 1) || left(u.middle_name, 1) || left(u.last_name, 1))
    FROM table_users u WHERE u.login_name = session_user
$$;

CREATE FUNCTION valid_document_category(code integer) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT code IS NOT NULL AND code >= 0 AND code % 100 IN (0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 40)
           AND code / 100 IN (0, 1, 2)
$$;

-- Filed forms -------------------------------------------------------------------------

-- form_id is the filed form; design_id the design it was filled on. _text is the fill text
-- (the box texts as written and the place of the ink); ink the handwriting payload.
CREATE TABLE table_forms_filed (
    form_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    design_id integer NOT NULL REFERENCES table_formstudio ON DELETE RESTRICT,
    _category integer NOT NULL DEFAULT 7 CHECK (valid_document_category(_category)),
    _date_time timestamp(3) NOT NULL,
    _file_sign text NOT NULL DEFAULT '',
    user_id integer NOT NULL REFERENCES table_users,
    _text text NOT NULL DEFAULT '',
    ink bytea
);
CREATE INDEX table_forms_filed_patient
    ON table_forms_filed (patient_id, _date_time DESC, form_id DESC);
CREATE INDEX table_forms_filed_design ON table_forms_filed (design_id);

-- Files a filled form for a patient the caller sees; the handwriting follows through
-- sp_form_add_to_patient_file_ink in the same transaction. The given signature is checked
-- and then replaced by the caller's own initials.
CREATE FUNCTION sp_form_add_to_patient_file(patient_id integer, _form_id integer,
                                            _file_sign text, _text text,
                                            OUT form_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
BEGIN
    str_result := coalesce(too_long(_file_sign, 10, 'signature'),
                           too_long(_text, 200000, 'form text'));
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_formstudio f WHERE f.form_id = _form_id) THEN
        str_result := 'Form not found.';
        RETURN;
    END IF;
    INSERT INTO table_forms_filed (patient_id, design_id, _date_time, _file_sign, user_id, _text)
    VALUES (patient_id, _form_id, localtimestamp, coalesce(session_initials(), ''),
            (SELECT v.user_id FROM session_viewer() v), coalesce(_text, ''))
    RETURNING table_forms_filed.form_id INTO form_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_add_to_patient_file(integer, integer, text, text)
    TO quillchart_medical;

-- The handwriting of a form just filed; only its writer sets it, once.
CREATE FUNCTION sp_form_add_to_patient_file_ink(form_id integer, ink bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    filed table_forms_filed;
BEGIN
    IF length(ink) > 16 * 1024 * 1024 THEN
        RAISE EXCEPTION 'The handwriting may have at most 16777216 bytes.'
            USING ERRCODE = 'string_data_right_truncation';
    END IF;
    SELECT * INTO filed FROM table_forms_filed f WHERE f.form_id = form_id;
    IF NOT FOUND OR NOT check_patient_access(filed.patient_id) THEN
        RAISE EXCEPTION 'Document not found.' USING ERRCODE = 'no_data_found';
    END IF;
    IF filed.user_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v)
       OR filed.ink IS NOT NULL THEN
        RAISE EXCEPTION 'permission denied for function sp_form_add_to_patient_file_ink'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE table_forms_filed f SET ink = sp_form_add_to_patient_file_ink.ink
    WHERE f.form_id = sp_form_add_to_patient_file_ink.form_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_add_to_patient_file_ink(integer, bytea) TO quillchart_medical;

-- A filed form with what it needs to be shown again: the design's picture, its definition,
-- the handwriting and the fill text. No row for a missing or hidden form.
CREATE FUNCTION sp_form_select_complex_information(form_id integer)
    RETURNS TABLE (form_image bytea, form_text text, ink bytea, _text text, design_id integer,
                   patient_id integer, _category integer, _date_time timestamp(3),
                   _file_sign text, form_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT d.form_image, d.form_text, f.ink, f._text, f.design_id, f.patient_id, f._category,
           f._date_time, f._file_sign, d.form_name
    FROM table_forms_filed f JOIN table_formstudio d ON d.form_id = f.design_id
    WHERE f.form_id = $1 AND check_patient_access(f.patient_id)
$$;
GRANT EXECUTE ON FUNCTION sp_form_select_complex_information(integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_form_set_category(form_id integer, category integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    owner_patient integer;
BEGIN
    IF NOT valid_document_category(category) THEN
        str_result := 'Invalid Category.';
        RETURN;
    END IF;
    SELECT f.patient_id INTO owner_patient FROM table_forms_filed f WHERE f.form_id = form_id;
    IF owner_patient IS NULL OR NOT check_patient_access(owner_patient) THEN
        str_result := 'Document not found.';
        RETURN;
    END IF;
    UPDATE table_forms_filed f SET _category = category WHERE f.form_id = form_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_set_category(integer, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_form_delete_genarated_form(form_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    owner_patient integer;
BEGIN
    SELECT f.patient_id INTO owner_patient FROM table_forms_filed f WHERE f.form_id = form_id;
    IF owner_patient IS NULL OR NOT check_patient_access(owner_patient) THEN
        str_result := 'Document not found.';
        RETURN;
    END IF;
    DELETE FROM table_forms_filed f WHERE f.form_id = form_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_delete_genarated_form(integer)
    TO quillchart_medical, quillchart_office;

-- A design that forms were filed on keeps its paper: it is refused here and can be
-- de-activated instead.
CREATE FUNCTION sp_form_delete_form(form_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT EXISTS (SELECT 1 FROM table_formstudio f WHERE f.form_id = form_id) THEN
        str_result := 'Form not found.';
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM table_forms_filed f WHERE f.design_id = form_id) THEN
        str_result := 'The form is filed in patients'' documents; de-activate it instead.';
        RETURN;
    END IF;
    DELETE FROM table_formstudio f WHERE f.form_id = form_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_form_delete_form(integer) TO quillchart_sysadmin;

-- Imported and scanned documents -------------------------------------------------------

CREATE TABLE table_scanned_doc (
    doc_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    _category integer NOT NULL CHECK (valid_document_category(_category)),
    _format text NOT NULL CHECK (_format IN ('PDF', 'JPG', 'RTF')),
    _date_time timestamp(3) NOT NULL,
    _file_sign text NOT NULL DEFAULT '',
    file_name text NOT NULL DEFAULT '',
    user_id integer NOT NULL REFERENCES table_users,
    content bytea,
    CHECK (_category % 100 <> 40 OR _format = 'JPG')
);
CREATE INDEX table_scanned_doc_patient
    ON table_scanned_doc (patient_id, _date_time DESC, doc_id DESC);

-- Files a document for a patient the caller sees; its bytes follow through
-- sp_scanned_doc_import_image in the same transaction.
CREATE FUNCTION sp_scanned_doc_import(patient_id integer, file_sign text, category integer,
                                      format text, date_time timestamp, file_name text,
                                      OUT doc_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
DECLARE
    the_format text := upper(btrim(coalesce(format, '')));
BEGIN
    str_result := coalesce(too_long(file_sign, 10, 'signature'),
                           too_long(format, 10, 'document format'),
                           too_long(file_name, 255, 'file name'));
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF the_format NOT IN ('PDF', 'JPG', 'RTF') THEN
        str_result := 'Invalid document format.';
        RETURN;
    END IF;
    IF NOT valid_document_category(category) THEN
        str_result := 'Invalid Category.';
        RETURN;
    END IF;
    IF category % 100 = 40 AND the_format <> 'JPG' THEN
        str_result := 'Only Scanned documents (JPG files) can be marked as Unsigned.';
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    INSERT INTO table_scanned_doc (patient_id, _category, _format, _date_time, _file_sign,
                                   file_name, user_id)
    VALUES (patient_id, category, the_format, coalesce(date_time, localtimestamp),
            coalesce(session_initials(), ''), coalesce(file_name, ''),
            (SELECT v.user_id FROM session_viewer() v))
    RETURNING table_scanned_doc.doc_id INTO doc_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_import(integer, text, integer, text, timestamp, text)
    TO quillchart_medical, quillchart_office;

-- The bytes of a document just filed; only its writer sets them, once.
CREATE FUNCTION sp_scanned_doc_import_image(doc_id integer, content bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    doc table_scanned_doc;
BEGIN
    IF length(content) > 50 * 1024 * 1024 THEN
        RAISE EXCEPTION 'The document may have at most 52428800 bytes.'
            USING ERRCODE = 'string_data_right_truncation';
    END IF;
    SELECT * INTO doc FROM table_scanned_doc d WHERE d.doc_id = doc_id;
    IF NOT FOUND OR NOT check_patient_access(doc.patient_id) THEN
        RAISE EXCEPTION 'Document not found.' USING ERRCODE = 'no_data_found';
    END IF;
    IF doc.user_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v)
       OR doc.content IS NOT NULL THEN
        RAISE EXCEPTION 'permission denied for function sp_scanned_doc_import_image'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE table_scanned_doc d SET content = sp_scanned_doc_import_image.content
    WHERE d.doc_id = sp_scanned_doc_import_image.doc_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_import_image(integer, bytea)
    TO quillchart_medical, quillchart_office;

-- The content (first column) and format of a document; no row for a missing or hidden one.
CREATE FUNCTION sp_scanned_doc_select_detail(doc_id integer)
    RETURNS TABLE (content bytea, _format text, doc_id integer, patient_id integer,
                   _category integer, _date_time timestamp(3), _file_sign text,
                   file_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT d.content, d._format, d.doc_id, d.patient_id, d._category, d._date_time,
           d._file_sign, d.file_name
    FROM table_scanned_doc d
    WHERE d.doc_id = $1 AND check_patient_access(d.patient_id)
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_select_detail(integer)
    TO quillchart_medical, quillchart_office;

-- A new category; a non-empty signature records the caller's initials (a doctor signing an
-- unsigned document), an empty one keeps the signature.
CREATE FUNCTION sp_scanned_doc_update_category(doc_id integer, _file_sign text,
                                               _category integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    doc table_scanned_doc;
BEGIN
    str_result := too_long(_file_sign, 10, 'signature');
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT valid_document_category(_category) THEN
        str_result := 'Invalid Category.';
        RETURN;
    END IF;
    SELECT * INTO doc FROM table_scanned_doc d WHERE d.doc_id = doc_id;
    IF NOT FOUND OR NOT check_patient_access(doc.patient_id) THEN
        str_result := 'Document not found.';
        RETURN;
    END IF;
    IF _category % 100 = 40 AND doc._format <> 'JPG' THEN
        str_result := 'Only Scanned documents (JPG files) can be marked as Unsigned.';
        RETURN;
    END IF;
    UPDATE table_scanned_doc d
    SET _category = sp_scanned_doc_update_category._category,
        _file_sign = CASE WHEN coalesce(sp_scanned_doc_update_category._file_sign, '') = ''
                          THEN d._file_sign ELSE coalesce(session_initials(), '') END
    WHERE d.doc_id = sp_scanned_doc_update_category.doc_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_update_category(integer, text, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_scanned_doc_delete(doc_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    owner_patient integer;
BEGIN
    SELECT d.patient_id INTO owner_patient FROM table_scanned_doc d WHERE d.doc_id = doc_id;
    IF owner_patient IS NULL OR NOT check_patient_access(owner_patient) THEN
        str_result := 'Document not found.';
        RETURN;
    END IF;
    DELETE FROM table_scanned_doc d WHERE d.doc_id = doc_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_delete(integer) TO quillchart_medical, quillchart_office;

-- The lists ----------------------------------------------------------------------------

-- The views show only documents of patients the caller may see; a query names the patient
-- ("where patient_id = ..."). A view calls functions with the caller's rights, so the rule of
-- patient_visible() stands here written out over the tables, which the view reads with the
-- owner's. security_barrier keeps a caller's own conditions from seeing rows first.
CREATE VIEW VIEW_scanned_doc_select_list WITH (security_barrier) AS
    SELECT d.doc_id, d.patient_id, d._category, d._format, d._date_time, d._file_sign,
           d.file_name AS form_name
    FROM table_scanned_doc d
    JOIN table_patients p ON p.patient_id = d.patient_id
    JOIN table_users u ON u.login_name = session_user
    WHERE u.user_type = 4 OR p.owner_user_id = u.user_id OR p.open_file = 1
       OR EXISTS (SELECT 1 FROM table_patient_sharing s
                  WHERE s.patient_id = p.patient_id AND s.doctor_id = u.user_id);
GRANT SELECT ON VIEW_scanned_doc_select_list TO quillchart_medical, quillchart_office;

CREATE VIEW VIEW_form_select_list WITH (security_barrier) AS
    SELECT f.form_id, f.patient_id, f._category, 'FORM'::text AS _format, f._date_time,
           f._file_sign, d.form_name, f.design_id
    FROM table_forms_filed f
    JOIN table_formstudio d ON d.form_id = f.design_id
    JOIN table_patients p ON p.patient_id = f.patient_id
    JOIN table_users u ON u.login_name = session_user
    WHERE u.user_type = 4 OR p.owner_user_id = u.user_id OR p.open_file = 1
       OR EXISTS (SELECT 1 FROM table_patient_sharing s
                  WHERE s.patient_id = p.patient_id AND s.doctor_id = u.user_id);
GRANT SELECT ON VIEW_form_select_list TO quillchart_medical, quillchart_office;

-- One page of a patient's documents, newest first, as the documents window asks for it with
-- bound values: kind 0 filed forms, 1 imported documents; category_base -1 for all;
-- importance -1 for all, else 0, 100 or 200. document_id is form_id or doc_id.
CREATE FUNCTION sp_document_select_page(the_patient_id integer, kind integer,
                                        category_base integer, importance integer,
                                        page_size integer, first_row integer)
    RETURNS TABLE (document_id integer, patient_id integer, _category integer, _format text,
                   _date_time timestamp(3), _file_sign text, form_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NOT check_patient_access(the_patient_id) THEN
        RETURN;
    END IF;
    IF kind = 0 THEN
        RETURN QUERY
        SELECT f.form_id, f.patient_id, f._category, 'FORM'::text, f._date_time, f._file_sign,
               d.form_name
        FROM table_forms_filed f JOIN table_formstudio d ON d.form_id = f.design_id
        WHERE f.patient_id = the_patient_id
          AND (importance < 0 OR f._category / 100 * 100 = importance)
        ORDER BY f._date_time DESC, f.form_id DESC
        LIMIT least(greatest(page_size, 0), 1000) OFFSET greatest(first_row, 0);
    ELSE
        RETURN QUERY
        SELECT d.doc_id, d.patient_id, d._category, d._format, d._date_time, d._file_sign,
               d.file_name
        FROM table_scanned_doc d
        WHERE d.patient_id = the_patient_id
          AND (category_base < 0 OR d._category % 100 = category_base)
          AND (importance < 0 OR d._category / 100 * 100 = importance)
        ORDER BY d._date_time DESC, d.doc_id DESC
        LIMIT least(greatest(page_size, 0), 1000) OFFSET greatest(first_row, 0);
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_document_select_page(integer, integer, integer, integer, integer,
                                                  integer)
    TO quillchart_medical, quillchart_office;
