// Lists what the given scripts use of a declaration file, as TypeScript resolves it: every class,
// function and member of the file that a property access or a `new` names, one line each, "-"
// before the ones without a doc comment.
// usage: node used_members.js TYPESCRIPT_MODULE_DIR DECLARATIONS.d.ts SCRIPT.js...
'use strict';
const path = require('path');
const ts = require(process.argv[2]);
const declarations = path.resolve(process.argv[3]);
const scripts = process.argv.slice(4).map((f) => path.resolve(f));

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
    let symbol = checker.getSymbolAtLocation(node);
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
for (const name of [...found.keys()].sort()) console.log((found.get(name) ? '+ ' : '- ') + name);
