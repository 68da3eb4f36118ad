-- Catalog audit: one row per breach of the security model. No rows: all is well.
WITH ours AS (
    SELECT oid FROM pg_namespace WHERE nspname = 'quillchart'
),
funcs AS (
    SELECT p.oid, p.oid::regprocedure::text AS name, p.proowner, p.proacl, p.prosecdef,
           p.proconfig, p.prosrc, p.proargtypes::oid[] AS argtypes
    FROM pg_proc p WHERE p.pronamespace IN (SELECT oid FROM ours)
),
rels AS (
    SELECT c.oid, c.oid::regclass::text AS name, c.relowner, c.relacl, c.relkind
    FROM pg_class c
    WHERE c.relnamespace IN (SELECT oid FROM ours) AND c.relkind IN ('r', 'v', 'm', 'S', 'p', 'f')
)
SELECT 'function executable by PUBLIC: ' || name
FROM funcs
WHERE EXISTS (SELECT 1 FROM aclexplode(coalesce(proacl, acldefault('f', proowner))) a
              WHERE a.grantee = 0 AND a.privilege_type = 'EXECUTE')
UNION ALL
SELECT 'SECURITY DEFINER function without search_path pinned to quillchart, pg_temp: ' || name
FROM funcs
WHERE prosecdef
  AND NOT coalesce('search_path=quillchart, pg_temp' = ANY (proconfig), false)
UNION ALL
SELECT 'function privilege held by a login role directly: ' || f.name || ' to ' || r.rolname
FROM funcs f, aclexplode(f.proacl) a JOIN pg_roles r ON r.oid = a.grantee
WHERE r.rolcanlogin
UNION ALL
SELECT 'table or view privilege held by PUBLIC: ' || name
FROM rels
WHERE EXISTS (SELECT 1 FROM aclexplode(relacl) a WHERE a.grantee = 0)
UNION ALL
SELECT 'table or view privilege held by a login role directly: ' || t.name || ' to ' || r.rolname
FROM rels t, aclexplode(t.relacl) a JOIN pg_roles r ON r.oid = a.grantee
WHERE r.rolcanlogin
UNION ALL
SELECT 'object not owned by quillchart_owner: ' || name
FROM (SELECT name, proowner AS owner FROM funcs
      WHERE proowner <> coalesce(to_regrole('quillchart_login_admin'), 0)
      UNION ALL SELECT name, relowner FROM rels) o
WHERE o.owner <> 'quillchart_owner'::regrole
UNION ALL
-- quillchart_login_admin owns the procedures on logins and nothing else; it holds CREATEROLE
-- and no other attribute, no role acts as it, and only the security administrator permit
-- may call its procedures.
SELECT 'quillchart_login_admin owns something other than a function: ' || name
FROM rels WHERE relowner = to_regrole('quillchart_login_admin')
UNION ALL
SELECT 'quillchart_login_admin can log in or holds SUPERUSER, CREATEDB, REPLICATION or BYPASSRLS'
FROM pg_roles
WHERE rolname = 'quillchart_login_admin'
  AND (rolcanlogin OR rolsuper OR rolcreatedb OR rolreplication OR rolbypassrls)
UNION ALL
SELECT 'role that can act as quillchart_login_admin: ' || m.member::regrole::text
FROM pg_auth_members m WHERE m.roleid = to_regrole('quillchart_login_admin')
UNION ALL
SELECT 'quillchart_login_admin is a member of ' || m.roleid::regrole::text
FROM pg_auth_members m WHERE m.member = to_regrole('quillchart_login_admin')
UNION ALL
SELECT 'function of quillchart_login_admin executable by ' || a.grantee::regrole::text || ': ' || f.name
FROM funcs f, aclexplode(f.proacl) a
WHERE f.proowner = to_regrole('quillchart_login_admin')
  AND a.grantee NOT IN (f.proowner, coalesce(to_regrole('quillchart_permit_security_admin'), 0))
UNION ALL
SELECT 'SECURITY DEFINER function of quillchart_login_admin that no permit governs: ' || f.name
FROM funcs f
WHERE f.proowner = to_regrole('quillchart_login_admin') AND f.prosecdef
  AND f.proacl IS NOT NULL
  AND NOT EXISTS (SELECT 1 FROM quillchart.table_permit_functions t
                  WHERE to_regprocedure('quillchart.' || t.function_signature) = f.oid)
  AND EXISTS (SELECT 1 FROM aclexplode(f.proacl) a WHERE a.grantee <> f.proowner)
UNION ALL
-- Membership of quillchart_logins marks a login of the system and gives nothing.
SELECT 'privilege held by quillchart_logins: ' || name
FROM (SELECT name, proacl AS acl FROM funcs UNION ALL SELECT name, relacl FROM rels) o,
     aclexplode(o.acl) a
WHERE a.grantee = to_regrole('quillchart_logins')
UNION ALL
SELECT 'login with SUPERUSER, CREATEROLE, CREATEDB or BYPASSRLS: ' || rolname
FROM pg_roles
WHERE rolcanlogin AND (rolsuper OR rolcreaterole OR rolcreatedb OR rolbypassrls)
  AND oid <> 10 -- the server's own bootstrap superuser, used only by quillchart-db over a peer-checked socket
UNION ALL
-- The owner and the group roles act through functions only; none may make roles or databases.
SELECT 'role with SUPERUSER, CREATEROLE, CREATEDB or BYPASSRLS: ' || rolname
FROM pg_roles
WHERE NOT rolcanlogin AND (rolsuper OR rolcreaterole OR rolcreatedb OR rolbypassrls) AND oid <> 10
  AND NOT (rolname = 'quillchart_login_admin' AND NOT (rolsuper OR rolcreatedb OR rolbypassrls))
UNION ALL
-- The owner reads the start time of each server session (pg_read_all_stats) and nothing more.
SELECT 'quillchart_owner is a member of ' || g.rolname
FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
WHERE m.member = 'quillchart_owner'::regrole AND g.rolname <> 'pg_read_all_stats'
UNION ALL
-- A caller's temporary table, view or function would stand in for owner code's own.
SELECT 'TEMPORARY on the database granted to '
       || CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END
FROM pg_database d, aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) a
WHERE d.datname = current_database() AND a.privilege_type = 'TEMPORARY' AND a.grantee <> d.datdba
UNION ALL
SELECT 'SECURITY DEFINER function that uses temporary objects: ' || name
FROM funcs
WHERE prosecdef
  AND prosrc ~* '(pg_temp|\mtemp(orary)?\s+(table|view|sequence)|\mon\s+commit\s+(drop|delete))'
UNION ALL
-- Session settings a body depends on, which the caller's session could otherwise change.
SELECT 'function with a backslash in its text without standard_conforming_strings pinned: ' || name
FROM funcs
WHERE strpos(prosrc, chr(92)) > 0
  AND NOT coalesce('standard_conforming_strings=on' = ANY (proconfig), false)
UNION ALL
SELECT 'function writing dates into statement text without DateStyle pinned: ' || name
FROM funcs
WHERE prosrc ~* '(%L|quote_literal|quote_nullable)'
  AND argtypes && ARRAY['date'::regtype, 'timestamp'::regtype, 'timestamptz'::regtype]::oid[]
  AND NOT EXISTS (SELECT 1 FROM unnest(proconfig) c WHERE c ILIKE 'datestyle=%')
UNION ALL
SELECT 'SECURITY DEFINER function stamping local times without TimeZone pinned: ' || name
FROM funcs
WHERE prosecdef
  AND prosrc ~* '\m(localtimestamp|localtime|current_date)\M'
  AND prosrc ~* '\m(insert|update)\M'
  AND NOT EXISTS (SELECT 1 FROM unnest(proconfig) c WHERE c ILIKE 'timezone=%')
UNION ALL
SELECT 'database reachable by PUBLIC: ' || datname
FROM pg_database d
WHERE datname = current_database()
  AND EXISTS (SELECT 1 FROM aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) a
              WHERE a.grantee = 0 AND a.privilege_type = 'CONNECT')
UNION ALL
SELECT 'schema usable by PUBLIC: ' || nspname
FROM pg_namespace n
WHERE nspname = 'quillchart'
  AND EXISTS (SELECT 1 FROM aclexplode(n.nspacl) a WHERE a.grantee = 0)
ORDER BY 1;
