-- Table definitions: one row per column of a table (etname); efname containing ABC is a user column.
CREATE TABLE databaseset (
  etname TEXT,
  cfname TEXT,
  efname TEXT,
  ftype  TEXT,
  fsize  INTEGER,
  wkind  TEXT,
  ifkey  TEXT
);
CREATE INDEX databaseset_table ON databaseset (etname);
