-- Query definitions: the rows of one rname form one definition, grouped by setname
-- (查询条件, 查询结果, 查询表名, 分组, 排序). Unsorted reads come in rowid order.
CREATE TABLE readset (
  rname    TEXT,
  setname  TEXT,
  ord      INTEGER,
  etname   TEXT,
  efname   TEXT,
  cfname   TEXT,
  ftype    TEXT,
  xzname   TEXT,
  xzparam  TEXT,
  wobject  TEXT,
  content  TEXT,
  width    INTEGER,
  lft      INTEGER,
  tp       INTEGER,
  ifr      TEXT,
  require  TEXT,
  ifcanw   TEXT,
  def      TEXT,
  qstring  TEXT,
  idstring TEXT,
  beg      TEXT
);
CREATE INDEX readset_definition ON readset (rname, setname);
