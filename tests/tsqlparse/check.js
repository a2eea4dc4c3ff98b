#!/usr/bin/env node
// Parses every batch of generated T-SQL scripts with an independent parser (antlr4ts-sql's
// T-SQL grammar) and reports each batch it rejects. Batches are the text between GO lines.
//   node check.js FILE-OR-DIR...
// Exit status: 0 all batches parse, 1 some do not, 2 usage, 77 the parser is not installed.
'use strict';

const fs = require('fs');
const path = require('path');

let parserLib;
try {
  parserLib = require(path.join(__dirname, 'node_modules', 'antlr4ts-sql'));
} catch (e) {
  console.log('SKIP: the T-SQL parser is not installed (run scripts/prepare-test-tools): ' + e.message.split('\n')[0]);
  process.exit(77);
}
const { antlr4tsSQL, SQLDialect, BailErrorStrategy } = parserLib;

// Statements SQL Server 2000 accepts that the grammar wrongly rejects. Each is rewritten into
// a form the grammar knows before the batch is parsed, so that the rest of the batch is still
// checked.
const bracketed = String.raw`\[(?:[^\]]|\]\])*\]`;
const exceptions = [
  { name: 'CREATE DEFAULT', pattern: /^((?:\s|--[^\n]*\n)*)CREATE\s+DEFAULT\s+[\s\S]+?\s+AS\s+/i, replace: '$1SELECT ' },
  { name: 'ALTER TABLE ... WITH NOCHECK ADD', pattern: /\bWITH\s+NOCHECK\s+ADD\b/gi, replace: 'ADD' },
  { name: 'ALTER TABLE ... NOCHECK CONSTRAINT', pattern: /\bNOCHECK\s+CONSTRAINT\b/gi, replace: 'CHECK CONSTRAINT' },
  // ALTER TABLE t WITH CHECK CHECK CONSTRAINT c checks the rows again; the grammar knows the
  // WITH form for ADD only.
  { name: 'ALTER TABLE ... WITH CHECK CHECK CONSTRAINT', pattern: /\bWITH\s+CHECK\s+(CHECK\s+CONSTRAINT)\b/gi, replace: '$1' },
  { name: 'ALTER TABLE ... CHECK CONSTRAINT ALL', pattern: /\b(CHECK\s+CONSTRAINT)\s+ALL\b/gi, replace: '$1 [ALL]' },
  { name: 'ALTER TABLE ... ENABLE / DISABLE TRIGGER ALL', pattern: /\b((?:EN|DIS)ABLE\s+TRIGGER)\s+ALL\b/gi, replace: '$1 [ALL]' },
  {
    name: 'IF UPDATE(column) in a trigger',
    pattern: new RegExp(String.raw`(\b(?:IF|AND|OR)\s+)UPDATE\s*\(\s*(?:\w+|${bracketed})\s*\)`, 'gi'),
    replace: '$1(1 = 1)',
  },
  {
    name: 'index options (WITH FILLFACTOR, PAD_INDEX, IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE)',
    pattern: /\s+WITH\s+(?:PAD_INDEX|FILLFACTOR\s*=\s*\d+|IGNORE_DUP_KEY|STATISTICS_NORECOMPUTE)(?:\s*,\s*(?:PAD_INDEX|FILLFACTOR\s*=\s*\d+|IGNORE_DUP_KEY|STATISTICS_NORECOMPUTE))*/gi,
    replace: '',
  },
  { name: 'NOT FOR REPLICATION on a foreign key', pattern: /(\bREFERENCES\b[^\n]*?)\s+NOT\s+FOR\s+REPLICATION\b/gi, replace: '$1' },
  { name: 'GRANT with several permissions', pattern: /\b(GRANT|DENY|REVOKE)\s+(\w+)(?:\s*,\s*\w+)+\s+ON\b/gi, replace: '$1 $2 ON' },
  {
    name: 'GRANT with a column list',
    pattern: new RegExp(String.raw`(\bON\s+(?:${bracketed}\.)?${bracketed})\s*\((?:\s*${bracketed}\s*,?)+\)\s+TO\b`, 'gi'),
    replace: '$1 TO',
  },
  {
    name: 'GRANT ... ON SCHEMA::name (a class-qualified securable)',
    pattern: new RegExp(String.raw`(\b(?:GRANT|DENY|REVOKE)\b[^\n]*?\bON\s+)SCHEMA\s*::\s*(${bracketed})`, 'gi'),
    replace: '$1$2',
  },
  {
    // GRANT ... ON TYPE :: [schema.]type and ON XML SCHEMA COLLECTION :: [schema.]collection
    // (2005; "GRANT Type Permissions", "GRANT XML Schema Collection Permissions").
    name: 'GRANT ... ON TYPE:: and XML SCHEMA COLLECTION:: (2005)',
    pattern: new RegExp(String.raw`(\b(?:GRANT|DENY|REVOKE)\b[^\n]*?\bON\s+)(?:TYPE|XML\s+SCHEMA\s+COLLECTION)\s*::\s*` +
                        String.raw`((?:${bracketed}\.)?${bracketed})`, 'gi'),
    replace: '$1$2',
  },
  {
    // The grammar knows CREATE TYPE ... AS TABLE only; the base type is still checked, as the
    // type of a variable.
    name: 'CREATE TYPE ... FROM base type (an alias type)',
    pattern: new RegExp(
      String.raw`^(\s*)CREATE\s+TYPE\s+(?:(?:${bracketed}|\w+)\.)?(?:${bracketed}|\w+)\s+FROM\s+([^\n]*?)(?:\s+(?:NOT\s+)?NULL)?[ \t]*$`,
      'gim'),
    replace: '$1DECLARE @alias_type $2',
  },
  { name: 'DENY and REVOKE', pattern: /^(\s*)(?:DENY|REVOKE)\b/gim, replace: '$1GRANT' },
  // Table and index statements of SQL Server 2008 to 2019 that the grammar predates (sparse
  // columns, column sets, OPTIMIZE_FOR_SEQUENTIAL_KEY, XML, spatial and columnstore indexes);
  // each is rewritten into the plain form the grammar knows, the rest of the statement checked.
  { name: 'SPARSE and COLUMN_SET columns', pattern: /\s+(?:SPARSE\b|COLUMN_SET\s+FOR\s+ALL_SPARSE_COLUMNS\b)/gi, replace: '' },
  {
    name: 'OPTIMIZE_FOR_SEQUENTIAL_KEY',
    pattern: /\s+WITH\s*\(\s*OPTIMIZE_FOR_SEQUENTIAL_KEY\s*=\s*(?:ON|OFF)\s*\)|,\s*OPTIMIZE_FOR_SEQUENTIAL_KEY\s*=\s*(?:ON|OFF)\b|\bOPTIMIZE_FOR_SEQUENTIAL_KEY\s*=\s*(?:ON|OFF)\s*,\s*/gi,
    replace: '',
  },
  {
    name: 'XML indexes',
    pattern: new RegExp(String.raw`\bCREATE\s+(?:PRIMARY\s+)?XML\s+INDEX\b|\s+USING\s+XML\s+INDEX\s+${bracketed}\s+FOR\s+(?:VALUE|PATH|PROPERTY)\b`, 'gi'),
    replace: (m) => (/^\s*CREATE/i.test(m) ? 'CREATE INDEX' : ''),
  },
  {
    name: 'spatial indexes',
    pattern: /\bCREATE\s+SPATIAL\s+INDEX\b|\s+USING\s+GEO(?:METRY|GRAPHY)_(?:AUTO_)?GRID\b|\b(?:BOUNDING_BOX|GRIDS)\s*=\s*\([^)]*\)\s*,?\s*|\bCELLS_PER_OBJECT\s*=\s*\d+\s*,?\s*/gi,
    replace: (m) => (/^\s*CREATE/i.test(m) ? 'CREATE INDEX' : ''),
  },
  {
    name: 'columnstore indexes',
    pattern: new RegExp(String.raw`\b(CREATE\s+CLUSTERED)\s+COLUMNSTORE\s+(INDEX\s+${bracketed}\s+ON\s+(?:${bracketed}\.)?${bracketed})|\bNONCLUSTERED\s+COLUMNSTORE\s+INDEX\b|,?\s*DATA_COMPRESSION\s*=\s*COLUMNSTORE(?:_ARCHIVE)?`, 'gi'),
    replace: (m, create, index) => (create ? `${create} ${index} ([columnstore])` : /^NONCLUSTERED/i.test(m) ? 'NONCLUSTERED INDEX' : ''),
  },
  { name: 'WITH without options', pattern: /\s+WITH\s*\(\s*\)/gi, replace: '' },
  { name: 'FILLFACTOR in a parenthesised WITH', pattern: /([(,]\s*)FILLFACTOR(\s*=\s*\d+)/gi, replace: '$1FILL_FACTOR$2' },
  { name: 'bracketed (max) types', pattern: /(\[(?:n?varchar|varbinary)\])\s*\(max\)/gi, replace: '$1 (8000)' },
  { name: 'GRANT UPDATE and GRANT DELETE', pattern: /^(\s*GRANT\s+)(?:UPDATE|DELETE)\b/gim, replace: '$1INSERT' },
  // Statements of SQL Server 2005 to 2022 the grammar predates. A whole statement is matched
  // strictly, clause by clause in the order the scripter writes them, so that a malformed one
  // is still rejected; only a well-formed one becomes a statement the grammar knows.
  { name: '(max) lengths (2005)', pattern: /\(\s*max\s*\)/gi, replace: '(8000)' },
  {
    name: 'typed xml columns (2005)',
    pattern: new RegExp(String.raw`(\[xml\])\s*\((?:CONTENT|DOCUMENT)\s+${bracketed}(?:\.${bracketed})?\)`, 'gi'),
    replace: '$1',
  },
  {
    name: 'ON partition scheme (column) (2005)',
    pattern: new RegExp(String.raw`\)(\s+ON\s+${bracketed})\s*\(${bracketed}\)`, 'gi'),
    replace: ')$1',
  },
  {
    name: 'CREATE PARTITION FUNCTION (2005)',
    pattern: new RegExp(String.raw`\bCREATE\s+PARTITION\s+FUNCTION\s+${bracketed}\s*\(${bracketed}(?:\s*\(\d+(?:,\s*\d+)?\))?\)` +
                        String.raw`\s+AS\s+RANGE\s+(?:LEFT|RIGHT)\s+FOR\s+VALUES\s*\((?:[^()']|'(?:[^']|'')*')*\)`, 'gi'),
    replace: 'SELECT 1',
  },
  {
    name: 'CREATE PARTITION SCHEME (2005)',
    pattern: new RegExp(String.raw`\bCREATE\s+PARTITION\s+SCHEME\s+${bracketed}\s+AS\s+PARTITION\s+${bracketed}` +
                        String.raw`\s+TO\s*\(${bracketed}(?:\s*,\s*${bracketed})*\)`, 'gi'),
    replace: 'SELECT 1',
  },
  {
    name: 'CREATE SEQUENCE (2012)',
    pattern: new RegExp(String.raw`\bCREATE\s+SEQUENCE\s+(?:${bracketed}\.)?${bracketed}\s+AS\s+${bracketed}(?:\s*\(\d+,\s*\d+\))?` +
                        String.raw`\s+START\s+WITH\s+-?\d+\s+INCREMENT\s+BY\s+-?\d+(?:\s+MINVALUE\s+-?\d+)?(?:\s+MAXVALUE\s+-?\d+)?` +
                        String.raw`\s+(?:NO\s+)?CYCLE\s+(?:NO\s+CACHE|CACHE(?:\s+\d+)?)`, 'gi'),
    replace: 'SELECT 1',
  },
  {
    name: 'NEXT VALUE FOR (2012)',
    pattern: new RegExp(String.raw`\bNEXT\s+VALUE\s+FOR\s+(?:(?:${bracketed}|\w+)\.)?(?:${bracketed}|\w+)`, 'gi'),
    replace: '0',
  },
];

const used = new Map();

function rewrite(batch) {
  let text = batch;
  for (const ex of exceptions) {
    const next = text.replace(ex.pattern, ex.replace);
    if (next !== text) used.set(ex.name, (used.get(ex.name) || 0) + 1);
    text = next;
  }
  return text;
}

const sql = new antlr4tsSQL(SQLDialect.TSQL);

// The first error only: the grammar's error recovery is very slow on large batches.
function firstError(text) {
  let error = null;
  const listener = {
    syntaxError: (recognizer, symbol, line, column, message) => {
      if (!error) error = `line ${line}:${column} ${message}`;
    },
  };
  try {
    const parser = sql.getParser(sql.getTokens(text, [listener]), [listener]);
    parser.errorHandler = new BailErrorStrategy();
    parser.tsql_file();
  } catch (e) {
    if (!error) {
      const token = e.cause && e.cause.offendingToken;
      error = token ? `line ${token.line}:${token.charPositionInLine} unexpected '${token.text}'` : String(e.message || e);
    }
  }
  return error;
}

function files(args) {
  const out = [];
  for (const a of args) {
    const st = fs.statSync(a);
    if (st.isDirectory()) {
      for (const f of fs.readdirSync(a).sort()) if (f.endsWith('.sql')) out.push(path.join(a, f));
    } else {
      out.push(a);
    }
  }
  return out;
}

function main() {
  const args = process.argv.slice(2);
  if (args.length === 0 || args[0] === '--help') {
    console.log('usage: node check.js FILE-OR-DIR...\nParses every batch (text between GO lines) of each .sql file and reports the ones rejected.');
    process.exit(args.length === 0 ? 2 : 0);
  }
  let batches = 0;
  let failed = 0;
  for (const file of files(args)) {
    const text = fs.readFileSync(file, 'utf8');
    let line = 1;
    for (const part of text.split(/^GO[ \t]*\r?\n/m)) {
      const startLine = line;
      line += (part.match(/\n/g) || []).length + 1;
      if (part.trim() === '') continue;
      batches += 1;
      const error = firstError(rewrite(part));
      if (error) {
        failed += 1;
        const first = part.trim().split(/\r?\n/)[0].slice(0, 120);
        console.log(`${path.basename(file)}: batch at line ${startLine}: ${error}\n    ${first}`);
      }
    }
  }
  for (const [name, n] of used) console.log(`exception applied: ${name} (${n} batches)`);
  console.log(`${batches - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main();
