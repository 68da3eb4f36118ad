-- Template categories kept by the administrators: add, rename and delete. A name is trimmed
-- of surrounding white space, holds 1 to 60 characters and no control characters, and is
-- unique without regard to case. A category that templates use is never deleted, and its
-- templates are never deleted with it: the call is refused with the number of templates.
-- Every change is written to the log under the caller's login.

CREATE UNIQUE INDEX table_template_categories_name_case_blind
    ON table_template_categories (lower(category_name));

-- The name as it is stored, and the reason it is refused (null when it is acceptable).
CREATE FUNCTION template_category_name_check(category_name text, OUT clean_name text,
                                             OUT refusal text)
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    clean_name := regexp_replace(coalesce(category_name, ''),
                                 '^[[:space:]]+|[[:space:]]+$', '', 'g');
    refusal := too_long(clean_name, 60, 'category name');
    IF refusal IS NOT NULL THEN
        RETURN;
    END IF;
    IF clean_name = '' THEN
        refusal := 'Please enter a category name.';
    ELSIF clean_name ~ '[[:cntrl:]]' THEN
        refusal := 'The category name may not hold control characters.';
    END IF;
END
$$;

-- The refusal for a name another category holds already (any case), null when it is free.
CREATE FUNCTION template_category_name_taken(clean_name text, own_id integer) RETURNS text
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT format('A category named "%s" exists already.', input_excerpt(c.category_name))
    FROM table_template_categories c
    WHERE lower(c.category_name) = lower(clean_name)
      AND c.category_id IS DISTINCT FROM own_id
    LIMIT 1
$$;

CREATE FUNCTION sp_template_add_category(category_name text, OUT category_id integer,
                                         OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    checked record;
BEGIN
    category_id := 0;
    SELECT * INTO checked FROM template_category_name_check(category_name);
    str_result := coalesce(checked.refusal,
                           template_category_name_taken(checked.clean_name, NULL), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    BEGIN
        INSERT INTO table_template_categories (category_name)
        VALUES (checked.clean_name)
        RETURNING table_template_categories.category_id INTO category_id;
    EXCEPTION WHEN unique_violation THEN
        category_id := 0;
        str_result := format('A category named "%s" exists already.',
                             input_excerpt(checked.clean_name));
        RETURN;
    END;
    PERFORM sp_logs_save('', 3, format('Template category %s "%s" added.', category_id,
                                       input_excerpt(checked.clean_name)));
END
$$;
GRANT EXECUTE ON FUNCTION sp_template_add_category(text) TO quillchart_sysadmin;

CREATE FUNCTION sp_template_update_category(category_id integer, category_name text,
                                            OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    checked record;
BEGIN
    SELECT * INTO checked FROM template_category_name_check(category_name);
    str_result := coalesce(checked.refusal, '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_template_categories c
                   WHERE c.category_id = sp_template_update_category.category_id) THEN
        str_result := 'The category was not found.';
        RETURN;
    END IF;
    str_result := coalesce(template_category_name_taken(checked.clean_name,
                                                        sp_template_update_category.category_id),
                           '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    BEGIN
        UPDATE table_template_categories c
        SET category_name = checked.clean_name
        WHERE c.category_id = sp_template_update_category.category_id;
    EXCEPTION WHEN unique_violation THEN
        str_result := format('A category named "%s" exists already.',
                             input_excerpt(checked.clean_name));
        RETURN;
    END;
    IF NOT FOUND THEN
        str_result := 'The category was not found.';
        RETURN;
    END IF;
    PERFORM sp_logs_save('', 3, format('Template category %s renamed "%s".',
                                       sp_template_update_category.category_id,
                                       input_excerpt(checked.clean_name)));
END
$$;
GRANT EXECUTE ON FUNCTION sp_template_update_category(integer, text) TO quillchart_sysadmin;

-- Refused while any template (of any user) is in the category.
CREATE FUNCTION sp_template_delete_category(category_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    shown_name text;
    used bigint;
BEGIN
    str_result := '';
    SELECT c.category_name INTO shown_name FROM table_template_categories c
    WHERE c.category_id = sp_template_delete_category.category_id
    FOR UPDATE;
    IF NOT FOUND THEN
        str_result := 'The category was not found.';
        RETURN;
    END IF;
    SELECT count(*) INTO used FROM table_templates t
    WHERE t.category_id = sp_template_delete_category.category_id;
    IF used > 0 THEN
        str_result := format('The category "%s" cannot be deleted: %s template(s) use it.',
                             input_excerpt(shown_name), used);
        RETURN;
    END IF;
    BEGIN
        DELETE FROM table_template_categories c
        WHERE c.category_id = sp_template_delete_category.category_id;
    EXCEPTION WHEN foreign_key_violation THEN
        str_result := format('The category "%s" cannot be deleted: templates use it.',
                             input_excerpt(shown_name));
        RETURN;
    END;
    PERFORM sp_logs_save('', 3, format('Template category %s "%s" deleted.',
                                       sp_template_delete_category.category_id,
                                       input_excerpt(shown_name)));
END
$$;
GRANT EXECUTE ON FUNCTION sp_template_delete_category(integer) TO quillchart_sysadmin;
