-- The doctor's unsigned documents one page at a time: the list of a busy practice holds
-- thousands of waiting documents, and the tab shows the first page at once and reads the
-- next ones as the doctor scrolls down.

-- How many documents are waiting, for the planner: without it the share of rows of the
-- partial index table_scanned_doc_unsigned is guessed (half a percent of the table), and a
-- long list is then read and sorted whole for its first page instead of read in order
-- from the index up to the page's end.
CREATE STATISTICS table_scanned_doc_category_base ON (_category % 100) FROM table_scanned_doc;
ANALYZE table_scanned_doc;

-- The filters, visibility and columns of sp_scanned_doc_select_unsigned_list, newest first,
-- in pages of at most 1000 rows. A page starts after the row (after_date_time,
-- after_doc_id), the last row of the page before, so that documents filed or signed in
-- between neither shift nor repeat rows; documents sharing a time are ordered by doc_id.
-- A null after_date_time reads the first page.
CREATE FUNCTION sp_scanned_doc_select_unsigned_page(patient_filter integer, own_patients integer,
                                                    use_date integer, the_date date,
                                                    after_date_time timestamp,
                                                    after_doc_id integer, page_size integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, file_id text,
                   doc_id integer, _category integer, _date_time timestamp(3), _format text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    viewer integer := (SELECT v.user_id FROM session_viewer() v);
    filed_day date := CASE WHEN coalesce(use_date, 0) = 1 THEN the_date END;
    own boolean := coalesce(own_patients, 1) = 1;
    wanted integer := least(greatest(coalesce(page_size, 1000), 1), 1000);
    after_time timestamp(3) := after_date_time;
    after_id integer := coalesce(after_doc_id, 2147483647);
BEGIN
    IF viewer IS NULL THEN
        RETURN;
    END IF;
    -- Two statements rather than one with "after_time IS NULL OR ...": each keeps its own
    -- plan, and the later pages start inside table_scanned_doc_unsigned at the given row.
    IF after_time IS NULL THEN
        RETURN QUERY
        SELECT p.patient_id, p.last_name::text, p.first_name::text, p.file_id::text, d.doc_id,
               d._category, d._date_time, d._format
        FROM table_scanned_doc d
        JOIN table_patients p ON p.patient_id = d.patient_id
        WHERE d._category % 100 = 40
          AND (coalesce(patient_filter, 0) = 0 OR d.patient_id = patient_filter)
          AND (filed_day IS NULL OR (d._date_time >= filed_day AND d._date_time < filed_day + 1))
          AND CASE WHEN own THEN p.owner_user_id = viewer
                   ELSE p.owner_user_id IS DISTINCT FROM viewer
                        AND (p.open_file = 1
                             OR EXISTS (SELECT 1 FROM table_patient_sharing s
                                        WHERE s.patient_id = p.patient_id
                                          AND s.doctor_id = viewer)) END
        ORDER BY d._date_time DESC, d.doc_id DESC
        LIMIT wanted;
    ELSE
        RETURN QUERY
        SELECT p.patient_id, p.last_name::text, p.first_name::text, p.file_id::text, d.doc_id,
               d._category, d._date_time, d._format
        FROM table_scanned_doc d
        JOIN table_patients p ON p.patient_id = d.patient_id
        WHERE d._category % 100 = 40
          AND (d._date_time, d.doc_id) < (after_time, after_id)
          AND (coalesce(patient_filter, 0) = 0 OR d.patient_id = patient_filter)
          AND (filed_day IS NULL OR (d._date_time >= filed_day AND d._date_time < filed_day + 1))
          AND CASE WHEN own THEN p.owner_user_id = viewer
                   ELSE p.owner_user_id IS DISTINCT FROM viewer
                        AND (p.open_file = 1
                             OR EXISTS (SELECT 1 FROM table_patient_sharing s
                                        WHERE s.patient_id = p.patient_id
                                          AND s.doctor_id = viewer)) END
        ORDER BY d._date_time DESC, d.doc_id DESC
        LIMIT wanted;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_select_unsigned_page(integer, integer, integer, date,
                                                              timestamp, integer, integer)
    TO quillchart_medical;
