-- Print layouts: the rows of one pname form one layout; setname is a part of the page or a setting.
-- Positions and sizes are millimetres.
CREATE TABLE printset (
  pname     TEXT,
  setname   TEXT,
  ord       INTEGER,
  cfname    TEXT,
  efname    TEXT,
  ptype     TEXT,
  content   TEXT,
  lft       REAL,
  tp        REAL,
  width     REAL,
  height    REAL,
  ifp       TEXT,
  fontname  TEXT,
  fontsize  INTEGER,
  fontstyle TEXT,
  pagesize  TEXT,
  way       TEXT,
  idstring  TEXT
);
CREATE INDEX printset_layout ON printset (pname, setname);
