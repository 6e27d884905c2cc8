-- Entry layouts: the rows of one wname form one layout, grouped by setname
-- (主表名, 细表名, 主表字段, 细表字段). Row order is the order rows were added (rowid).
CREATE TABLE writeset (
  wname    TEXT,
  setname  TEXT,
  ord      INTEGER,
  etname   TEXT,
  cfname   TEXT,
  efname   TEXT,
  idstring TEXT,
  wkind    TEXT,
  width    INTEGER,
  height   INTEGER,
  lft      INTEGER,
  tp       INTEGER,
  site     TEXT,
  wobject  TEXT,
  xzname   TEXT,
  xzparam  TEXT,
  slist    TEXT,
  def      TEXT,
  beg      TEXT,
  ifw      TEXT,
  ifkey    TEXT,
  readonly TEXT,
  require  TEXT,
  ifcanw   TEXT,
  ifonly   TEXT,
  bxwrite  TEXT
);
CREATE INDEX writeset_layout ON writeset (wname, setname);
