-- The account-set database (帐套): one SQLite file per set, every set copied from the template.
-- Ids are INTEGER and come from the counter rows of systemset (group 标识); no table generates ids.
-- Quantities and amounts are REAL; dates ("yyyy-mm-dd"), times, flags ("true"/"false") and texts are TEXT.
-- Declared types matter: record texts are converted by them, and empty REAL fields become 0.

-- Settings, id counters (标识) and number counters (自动编号配置).
CREATE TABLE systemset (
  id      INTEGER PRIMARY KEY,
  mkey    TEXT,
  name    TEXT,
  f_value TEXT,
  f_param TEXT
);
CREATE INDEX systemset_key ON systemset (mkey, name COLLATE NOCASE);

-- Document heads: documents, drafts, orders (进货订单, 销售订单, 零售订单) and templates (type + 模板).
CREATE TABLE maincheck (
  id          INTEGER PRIMARY KEY,
  djtype      TEXT,
  number      TEXT,
  rq          TEXT,
  qjrq        TEXT,
  ifcheck     TEXT,
  ifrollback  TEXT,
  description TEXT,
  zy          TEXT,
  runner      TEXT,
  ldsj        TEXT,
  qjsj        TEXT,
  customerid  INTEGER,
  jsrid       INTEGER,
  agentid     INTEGER,
  jgsid       INTEGER,
  jyyid       INTEGER,
  subjectid   INTEGER,
  jhstoreid   INTEGER,
  chstoreid   INTEGER,
  jpstoreid   INTEGER,
  cjmoney     REAL,
  sfmoney     REAL,
  skmoney     REAL,
  zbmoney     REAL,
  yfye        REAL,
  skje        REAL,
  increase    REAL,
  decrease    REAL,
  jfchange    REAL,
  jsrjfchange REAL,
  ddbh        TEXT,
  ysdjid      INTEGER,
  pjdid       TEXT,
  yjstate     TEXT,
  ysrq        TEXT,
  hykh        TEXT,
  -- the customer block of a retail sale, copied into customer when the sale is stored
  khnumber    TEXT,
  khname      TEXT,
  khdh        TEXT,
  khsj        TEXT,
  khsr        TEXT,
  khxb        TEXT,
  khdz        TEXT,
  khlb        TEXT,
  khnl        TEXT,
  khzy        TEXT,
  khldyy      TEXT,
  nlsr        TEXT,
  fcrq        TEXT,
  bj          TEXT,
  zxyd        TEXT,
  jc          TEXT,
  cc          TEXT,
  lxj         TEXT,
  rxj         TEXT,
  jytj        TEXT,
  ABC72       TEXT,
  ABC73       TEXT,
  ABC74       TEXT,
  ABC75       TEXT,
  ABC76       TEXT,
  ABC77       TEXT,
  ABC78       TEXT,
  ABC79       TEXT,
  ABC80       TEXT,
  ABC81       TEXT,
  ABC82       TEXT,
  ABC83       TEXT,
  ABC84       TEXT,
  ABC85       TEXT,
  ABC142      TEXT,
  ABC143      TEXT,
  ABC144      TEXT,
  ABC145      TEXT,
  radd        TEXT,
  lpjgd       TEXT,
  rpjgd       TEXT,
  ztj         TEXT,
  yt          TEXT,
  djkey       TEXT, -- the document's own identity at every site from common::newRowKey: empty on heads from before it
  hcdjid      INTEGER -- on a red copy or sweep record, the id of the head whose reversal wrote it: empty on every other head and on those from before it
);
CREATE INDEX maincheck_type_number ON maincheck (djtype, number);
CREATE INDEX maincheck_rq ON maincheck (rq);
-- Query windows filter a period within a group of document types (djtype=... or djtype=...).
CREATE INDEX maincheck_type_rq ON maincheck (djtype, rq);
CREATE INDEX maincheck_customer ON maincheck (customerid);
-- A customer's introducer shares are found by it: her figures counted again when a package brings her
-- back after 客户清理 (server/host/lineindex.cpp adds it to older sets).
CREATE INDEX maincheck_introducer ON maincheck (jsrid);
-- A new document number passes over the numbers held (server/host/lineindex.cpp adds it to older sets).
CREATE INDEX maincheck_number ON maincheck (number);

-- Document lines (checkid = head id).
CREATE TABLE detailcheck (
  id         INTEGER PRIMARY KEY,
  checkid    INTEGER,
  goodsid    INTEGER,
  subjectid  INTEGER,
  number     REAL,
  sfnumber   REAL,
  sfnumberhj REAL,
  price      REAL,
  zk         REAL,
  je         REAL,
  lsj        REAL,
  tax        REAL,
  untaxje    REAL,
  untaxprice REAL,
  jf         REAL,
  kcsl       REAL,
  rknumber   REAL,
  rkmoney    REAL,
  cknumber   REAL,
  ckmoney    REAL,
  ml         REAL,
  zjnumber   REAL,
  zjmoney    REAL,
  jsnumber   REAL,
  jsmoney    REAL,
  debit      REAL,
  lender     REAL,
  sptype     TEXT
);
CREATE INDEX detailcheck_check ON detailcheck (checkid);
CREATE INDEX detailcheck_goods ON detailcheck (goodsid);
-- The lines of a document with what the stock movement and sales distribution reports sum: their
-- year's reading never leaves the index (server/host/lineindex.cpp adds it to older sets).
CREATE INDEX detailcheck_lines ON detailcheck (checkid, goodsid, number, rknumber, rkmoney, cknumber, ckmoney);

-- Monthly (span 1, period yyyy-MM), quarterly (span 3, period the quarter's first month yyyy-MM) and
-- yearly (span 12, period yyyy) sums of the posted, unreversed lines of the types that move stock, by
-- goods, type and the head's three stores (NULL kept as -1), with the line counts of each side. Kept
-- by every writer of posted lines in the same transaction (common/movementsums.h); the reports read
-- whole months, quarters and years from it, in key order (no rowid). Never exported.
CREATE TABLE movesum (
  span      INTEGER NOT NULL,
  period    TEXT NOT NULL,
  goodsid   INTEGER NOT NULL,
  djtype    TEXT NOT NULL,
  chstoreid INTEGER NOT NULL,
  jhstoreid INTEGER NOT NULL,
  jpstoreid INTEGER NOT NULL,
  number    REAL NOT NULL,
  rknumber  REAL NOT NULL,
  rkmoney   REAL NOT NULL,
  cknumber  REAL NOT NULL,
  ckmoney   REAL NOT NULL,
  lines     INTEGER NOT NULL,
  inlines   INTEGER NOT NULL,
  outlines  INTEGER NOT NULL,
  PRIMARY KEY (span, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid)
) WITHOUT ROWID;

-- Customers and suppliers; the class root is /零售客户, /批发客户 or /供货商.
CREATE TABLE customer (
  id        INTEGER PRIMARY KEY,
  number    TEXT,
  name      TEXT,
  spelling  TEXT,
  class     TEXT,
  ysmoney   REAL,
  yfmoney   REAL,
  qcysmoney REAL,
  qcyfmoney REAL,
  xfmoney   REAL,
  qcxfmoney REAL,
  jf        REAL,
  qcjf      REAL,
  hyjb      TEXT,
  gmcs      REAL,
  ysuplimit REAL,
  yfuplimit REAL,
  ystime    TEXT,
  yftime    TEXT,
  txrq      TEXT,
  pjrq      TEXT,
  iffc      TEXT,
  ifhf      TEXT,
  hykh      TEXT,
  lxphone   TEXT,
  bp        TEXT,
  Birthday  TEXT,
  nlsr      TEXT,
  sex       TEXT,
  nl        TEXT,
  txaddress TEXT,
  Business  TEXT,
  Whycome   TEXT,
  nationid  INTEGER,
  fcrq      TEXT,
  bj        TEXT,
  zxyd      TEXT,
  jc        TEXT,
  cc        TEXT,
  lxj       TEXT,
  rxj       TEXT,
  jytj      TEXT,
  ABC72     TEXT,
  ABC73     TEXT,
  ABC74     TEXT,
  ABC75     TEXT,
  ABC76     TEXT,
  ABC77     TEXT,
  ABC78     TEXT,
  ABC79     TEXT,
  ABC80     TEXT,
  ABC81     TEXT,
  ABC82     TEXT,
  ABC83     TEXT,
  ABC84     TEXT,
  ABC85     TEXT,
  ABC142    TEXT,
  ABC143    TEXT,
  ABC144    TEXT,
  ABC145    TEXT,
  radd      TEXT,
  lpjgd     TEXT,
  rpjgd     TEXT,
  ztj       TEXT,
  yt        TEXT,
  yb        TEXT, -- 邮编 the postcode: after the older columns so that sets made before it gain it in the same place
  khkey     TEXT, -- the customer's own identity at every site from common::newRowKey: empty on rows from before it
  khstamp   TEXT, -- when her code or name or another master value was last set (common::NewChangeStamp): empty on rows from before it
  qcgmcs    REAL  -- 购买次数 of the years 年结存 closed here (added at a set's opening when missing)
);
CREATE INDEX customer_number ON customer (number);
CREATE INDEX customer_class ON customer (class);
CREATE INDEX customer_hykh ON customer (hykh);

-- A customer's case records (客户病历).
CREATE TABLE customerbl (
  id         INTEGER PRIMARY KEY,
  customerid INTEGER,
  number     TEXT,
  name       TEXT,
  jcrq       TEXT
);
CREATE INDEX customerbl_customer ON customerbl (customerid);

-- Customer notes (客户备注).
CREATE TABLE customerbz (
  id         INTEGER PRIMARY KEY,
  customerid INTEGER,
  rq         TEXT,
  zt         TEXT,
  class      TEXT,
  jsr        TEXT,
  content    TEXT,
  runner     TEXT
);
CREATE INDEX customerbz_customer ON customerbz (customerid);

-- Last price per wholesale customer and goods.
CREATE TABLE customergoods (
  id         INTEGER PRIMARY KEY,
  customerid INTEGER,
  goodsid    INTEGER,
  price      REAL,
  zk         REAL
);
CREATE INDEX customergoods_customer_goods ON customergoods (customerid, goodsid);
CREATE INDEX customergoods_goods ON customergoods (goodsid);

-- Goods of every group; lens powers qgd/sgd are unsigned texts, the signs in jplx.
CREATE TABLE goods (
  id        INTEGER PRIMARY KEY,
  number    TEXT,
  name      TEXT,
  spelling  TEXT,
  class     TEXT,
  pm        TEXT,
  xh        TEXT,
  gg        TEXT,
  color     TEXT,
  tc        TEXT,
  blkd      TEXT,
  mcqk      TEXT,
  zsl       TEXT,
  xjg       TEXT,
  jplx      TEXT,
  qgd       TEXT,
  sgd       TEXT,
  hsl       TEXT,
  hd        TEXT,
  ghs       TEXT,
  cd        TEXT,
  unit      TEXT,
  ifdz      TEXT,
  ifc       TEXT,
  xzcs      INTEGER,
  jfl       REAL,
  tcl       REAL,
  tcje      REAL,
  lszk      REAL,
  lszk1     REAL,
  lszk2     REAL,
  lszk3     REAL,
  lszk4     REAL,
  lszk5     REAL,
  lszk6     REAL,
  lszk7     REAL,
  jhprice   REAL,
  lsprice   REAL,
  price2    REAL,
  price3    REAL,
  price4    REAL,
  dbprice   REAL,
  uplimit   REAL,
  downlimit REAL
);
CREATE INDEX goods_number ON goods (number);
CREATE INDEX goods_class ON goods (class);

-- Branch shops and warehouses.
CREATE TABLE store (
  id     INTEGER PRIMARY KEY,
  number TEXT,
  name   TEXT,
  class  TEXT
);

-- Stock per store and goods: one row per pair, as every writer keeps it.
CREATE TABLE storegoods (
  id           INTEGER PRIMARY KEY,
  storeid      INTEGER,
  goodsid      INTEGER,
  kcnumber     REAL,
  kcmoney      REAL,
  qckcnumber   REAL,
  qckcmoney    REAL,
  reallynumber REAL,
  pdnumber     REAL,
  pdmoney      REAL,
  uplimit      REAL,
  downlimit    REAL,
  ifcheck      TEXT,
  UNIQUE (storeid, goodsid)
);
CREATE INDEX storegoods_goods ON storegoods (goodsid);

-- Goods lent out (jc) and borrowed (jj), one row per partner and goods.
CREATE TABLE goodsinout (
  id         INTEGER PRIMARY KEY,
  customerid INTEGER,
  goodsid    INTEGER,
  jcnumber   REAL,
  jcmoney    REAL,
  jjnumber   REAL,
  jjmoney    REAL,
  qcjcnumber REAL,
  qcjcmoney  REAL,
  qcjjnumber REAL,
  qcjjmoney  REAL
);
CREATE INDEX goodsinout_customer_goods ON goodsinout (customerid, goodsid);
CREATE INDEX goodsinout_goods ON goodsinout (goodsid);

-- Account subjects: accounts, cash and bank, expense and income types, fixed assets, prepaid expenses.
CREATE TABLE subject (
  id      INTEGER PRIMARY KEY,
  number  TEXT,
  name    TEXT,
  class   TEXT,
  qcmoney REAL,
  ljmoney REAL,
  bymoney REAL
);
CREATE INDEX subject_name ON subject (name);
CREATE INDEX subject_class ON subject (class);

-- Journal of subject moves (checkid = document id); one side is filled.
CREATE TABLE subchange (
  id        INTEGER PRIMARY KEY,
  subjectid INTEGER,
  checkid   INTEGER,
  zjmoney   REAL,
  jsmoney   REAL
);
CREATE INDEX subchange_check ON subchange (checkid);
CREATE INDEX subchange_subject ON subchange (subjectid);

-- Months: yf "本月" marks the open month; zzdate stays empty while it is open.
CREATE TABLE monthtable (
  id     INTEGER PRIMARY KEY,
  yf     TEXT,
  qsdate TEXT,
  zzdate TEXT
);

-- Movement of each subject in each closed month.
CREATE TABLE submonth (
  id        INTEGER PRIMARY KEY,
  monthid   INTEGER,
  subjectid INTEGER,
  bymoney   REAL
);
CREATE INDEX submonth_month ON submonth (monthid);
CREATE INDEX submonth_subject ON submonth (subjectid);

-- Staff.
CREATE TABLE employee (
  id     INTEGER PRIMARY KEY,
  number TEXT,
  name   TEXT,
  class  TEXT,
  bp     TEXT,
  qdkh   TEXT
);
CREATE INDEX employee_qdkh ON employee (qdkh);

-- Salaries per year (nf) and month (yf, no leading zero); user columns ABCYFn/ABCYKn are added later.
CREATE TABLE pay (
  id           INTEGER PRIMARY KEY,
  nf           TEXT,
  yf           TEXT,
  Employeename TEXT,
  yfmoney      REAL,
  ykmoney      REAL,
  sfmoney      REAL
);
CREATE INDEX pay_month ON pay (nf, yf);

-- Staff sign-ins: one per date, staff member and time slot.
CREATE TABLE timebook (
  id         INTEGER PRIMARY KEY,
  rq         TEXT,
  employeeid INTEGER,
  qdtime     TEXT,
  bsmc       TEXT,
  UNIQUE (rq, employeeid, bsmc)
);

-- Text-message log.
CREATE TABLE noteinout (
  id         INTEGER PRIMARY KEY,
  sjnumber   TEXT,
  way        TEXT,
  content    TEXT,
  customerid INTEGER,
  rq         TEXT,
  sj         TEXT,
  runner     TEXT
);
CREATE INDEX noteinout_rq ON noteinout (rq);

-- The text-message gateway's password: the server's alone (the providers read it as NULL and never write
-- it; snapshots carry it emptied). The user name and organisation id stay in systemset 短信管理. One row.
CREATE TABLE smsaccount (
  slot       INTEGER PRIMARY KEY CHECK (slot = 1),
  f_password TEXT
);

-- Text-message log of earlier versions, kept for migrated sets.
CREATE TABLE note (
  id         INTEGER PRIMARY KEY,
  sjnumber   TEXT,
  way        TEXT,
  content    TEXT,
  customerid INTEGER,
  rq         TEXT,
  sj         TEXT,
  runner     TEXT
);

-- Text-message templates (短信录入, picked by 短信选择).
CREATE TABLE notemb (
  id      INTEGER PRIMARY KEY,
  number  TEXT,
  name    TEXT,
  content TEXT,
  class   TEXT
);

-- Notices between users: sender fsr, recipient list jsr (empty = everybody).
CREATE TABLE news (
  id      INTEGER PRIMARY KEY,
  fsr     TEXT,
  jsr     TEXT,
  rq      TEXT,
  sj      TEXT,
  content TEXT
);

-- Users; id 1 is 超级用户. f_password holds salt and hash, empty while the user has none.
CREATE TABLE userinfo (
  id         INTEGER PRIMARY KEY,
  number     TEXT,
  name       TEXT,
  f_password TEXT,
  store      TEXT,
  sell       TEXT,
  customer   TEXT,
  newsid     INTEGER
);
CREATE INDEX userinfo_name ON userinfo (name);

-- Rights held by users: at most one row per user and right.
CREATE TABLE userright (
  id      INTEGER PRIMARY KEY,
  userid  INTEGER,
  rightid INTEGER,
  ifhave  TEXT,
  f_param TEXT,
  UNIQUE (userid, rightid)
);

-- The rights catalogue, shipped and never written; class is the tab of the rights window.
CREATE TABLE rightinfo (
  id    INTEGER PRIMARY KEY,
  name  TEXT,
  class TEXT,
  ord   INTEGER
);
CREATE INDEX rightinfo_name ON rightinfo (name COLLATE NOCASE);

-- Data dictionary (mkey 数据字典, pname = list name, pvalue = one value); ids keep the list order.
CREATE TABLE systemparam (
  id     INTEGER PRIMARY KEY,
  mkey   TEXT,
  pname  TEXT,
  pvalue TEXT
);
CREATE INDEX systemparam_list ON systemparam (mkey, pname);

-- Category trees, one tab-indented text per tree.
CREATE TABLE t_blob (
  f_name  TEXT,
  f_value TEXT
);
CREATE UNIQUE INDEX t_blob_name ON t_blob (f_name);

-- Table definitions, kept with the set as well as locally.
CREATE TABLE databaseset (
  etname TEXT,
  cfname TEXT,
  efname TEXT,
  ftype  TEXT,
  fsize  INTEGER,
  wkind  TEXT,
  ifkey  TEXT
);
