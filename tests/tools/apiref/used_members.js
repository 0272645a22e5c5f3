// Lists what the given scripts use of a declaration file, as TypeScript resolves it: every class,
// function and member of the file that a property access or a `new` names, one line each, "-"
// before the ones without a doc comment.
// usage: node used_members.js TYPESCRIPT_MODULE_DIR DECLARATIONS.d.ts [--mentions FILE.json] SCRIPT.js...
// FILE.json: [{ "scripts": [...], "chains": [["name", "member", ...], ...] }]: member chains a page
// writes of the variables its bundle declares, resolved by the types the checker gives them.
'use strict';
const fs = require('fs');
const path = require('path');
const ts = require(process.argv[2]);
const declarations = path.resolve(process.argv[3]);
let rest = process.argv.slice(4);
let mentions = [];
if (rest[0] === '--mentions') {
    mentions = JSON.parse(fs.readFileSync(rest[1], 'utf8'));
    rest = rest.slice(2);
}
const scripts = rest.map((f) => path.resolve(f));

const program = ts.createProgram([declarations, ...scripts], {
    allowJs: true, checkJs: true, noEmit: true, target: ts.ScriptTarget.ES2020,
});
const checker = program.getTypeChecker();
const found = new Map();

function qualifiedName(declaration) {
    const parts = [];
    for (let node = declaration; node; node = node.parent) {
        if (node.name && (ts.isClassDeclaration(node) || ts.isModuleDeclaration(node) || ts.isFunctionDeclaration(node) ||
            ts.isMethodDeclaration(node) || ts.isPropertyDeclaration(node) || ts.isGetAccessor(node) ||
            ts.isSetAccessor(node) || ts.isVariableDeclaration(node) || ts.isMethodSignature(node) ||
            ts.isPropertySignature(node))) {
            parts.unshift(node.name.getText());
        }
    }
    return parts.join('.');
}

function note(node) {
    noteSymbol(checker.getSymbolAtLocation(node));
}

function noteSymbol(symbol) {
    if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
    if (!symbol || !symbol.declarations) return;
    for (const declaration of symbol.declarations) {
        if (path.resolve(declaration.getSourceFile().fileName) !== declarations) continue;
        // Namespaces are the engine's objects; the fields of an event or of a literal type are
        // described by the handler or the function that names them.
        if (ts.isModuleDeclaration(declaration) || ts.isPropertySignature(declaration)) continue;
        const name = qualifiedName(declaration);
        // A variable declared in a namespace is under its VariableStatement, which holds the doc.
        const holder = ts.isVariableDeclaration(declaration) ? declaration.parent.parent : declaration;
        const documented = ts.getJSDocCommentsAndTags(holder).length > 0;
        found.set(name, (found.get(name) || false) || documented);
    }
}

for (const file of program.getSourceFiles()) {
    if (!scripts.includes(path.resolve(file.fileName))) continue;
    (function walk(node) {
        if (ts.isPropertyAccessExpression(node)) note(node.name);
        ts.forEachChild(node, walk);
    })(file);
}
// A chain of members from a variable the bundle declares, each step by the type of the last.
for (const { scripts: files, chains, names } of mentions) {
    const declared = new Map();
    for (const file of files.map((f) => program.getSourceFile(path.resolve(f))).filter(Boolean)) {
        (function walk(node) {
            if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name)) {
                if (!declared.has(node.name.text)) declared.set(node.name.text, []);
                declared.get(node.name.text).push(node.name);
            }
            ts.forEachChild(node, walk);
        })(file);
    }
    // A member a page names alone: the one of that name on the types of the bundle's variables.
    for (const name of names || []) {
        for (const ats of declared.values()) {
            for (const at of ats) {
                const type = checker.getTypeAtLocation(at);
                if (type.flags & ts.TypeFlags.Any) continue;
                const symbol = checker.getPropertyOfType(checker.getNonNullableType(type), name);
                if (symbol) noteSymbol(symbol);
            }
        }
    }
    for (const [head, ...members] of chains) {
        for (const at of declared.get(head) || []) {
            let type = checker.getTypeAtLocation(at);
            for (const member of members) {
                if (!type || type.flags & ts.TypeFlags.Any) break;
                const symbol = checker.getPropertyOfType(checker.getNonNullableType(type), member);
                if (!symbol) break;
                noteSymbol(symbol);
                type = checker.getTypeOfSymbolAtLocation(symbol, at);
            }
        }
    }
}
for (const name of [...found.keys()].sort()) console.log((found.get(name) ? '+ ' : '- ') + name);
