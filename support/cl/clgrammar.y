/* The grammar of the command language. The actions append instructions to the program being
   compiled (cltarget); only include, directory, #line and proc act while the text is parsed. */
%code requires {
#include "support/cl/clinternal.h"
}

%{
#include "support/cl/clinternal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#define YYMALLOC clparsermalloc
#define YYFREE clparserfree
#define YYSTACK_USE_ALLOCA 0

extern CLTokenValue cltokenvalue;
static int clyylex();
static void clyyerror(const char *message);

using namespace clops;
%}

%define api.prefix {clyy}
%define api.value.type {CLTokenValue}
%expect 1

%token IF 257 WHEN 258 WHILE 259 FOR 260 ELSE 261 PROC 262 INCLUDE 264 DIRECTORY 265 LINE 266
%token <number> OPASSIGN 267
%token END 268
%token <number> NUMBER 269 ARG 270
%token ARGS 271 ARGCOUNT 272 ARGEXPR 273
%token <text> STRING 274 NAME 275 PROCNAME 276 COMMAND 277
%token ARROW 278 OROR 279 ANDAND 280 BITOR 281 BITXOR 282 BITAND 283 EQ 284 NE 285 GT 286 LT 287
%token GE 288 LE 289 SHR 290 SHL 291 INC 293 DEC 294

%right '=' OPASSIGN
%left OROR
%left ANDAND
%left BITOR
%left BITXOR
%left BITAND
%left EQ NE
%left LT GT LE GE
%left SHL SHR
%left '+' '-'
%left '*' '/' '%'
%right UNARY '!' '~'
%left INC DEC

%type <ins> stmt statement label block stmts if_part cond opt_expr mark expr operation binary prefix
%type <ins> postfix constant argref variable call when_expr assignment array_literal array_begin
%type <ins> elements element and_test or_test if_head while_head for_head when_head words expr_list
%type <ins> decls decl_name
%type <text> name proc_name file_name

%%

script
    : %empty
    | script separator                    { if (clparseends()) YYACCEPT; }
    | script proc_def
    | script statement                    { clemit(kInsBoundary); clstatementcomplete(); }
    | script LINE NUMBER separator        { clsetnextline($3); }
    | script LINE NUMBER word_on file_name separator { clsetnextline($3); clsetfilename($5); }
    | script INCLUDE word_on file_name separator { clincludefile($4); }
    | script DIRECTORY word_on file_name  { cladddirectory($4); }
    ;

word_on
    : %empty                              { clsetwordmode(true); }
    ;

file_name
    : STRING
    ;

separator
    : ';'                                 { clsetendseen(false); }
    | '\n'                                { clsetendseen(false); }
    | END                                 { clsetendseen(true); }
    ;

stmt
    : statement
    | separator                           { clemit(kInsBoundary); $$ = clemitop(Nop); }
    ;

statement
    : label                               { clemit(kInsStatementEnd); }
    | expr terminator                     { $$ = $1; clemit(kInsStatementEnd); }
    | block
    | if_part
    | if_part ELSE stmt mark              { cllink($1, 3, $3); cllink($1, 4, $4); $$ = $1; }
    | for_head '(' opt_expr ';' cond ';' opt_expr mark ')' stmt mark
        { cllink($1, 1, $3); cllink($1, 2, $5); cllink($1, 3, $7); cllink($1, 4, $10); cllink($1, 5, $11); $$ = $1; }
    | while_head '(' cond ')' stmt mark   { cllink($1, 1, $3); cllink($1, 2, $5); cllink($1, 3, $6); $$ = $1; }
    ;

if_part
    : if_head '(' cond ')' stmt mark      { cllink($1, 1, $3); cllink($1, 2, $5); cllink($1, 3, nullptr); cllink($1, 4, $6); $$ = $1; }
    ;

terminator
    : ';'
    | '\n'                                { clrepeattoken(); }
    | ELSE                                { clrepeattoken(); }
    | '}'                                 { clrepeattoken(); }
    ;

block
    : '{' stmts '}'                       { $$ = $2; }
    | '{' '}'                             { $$ = clemitop(Nop); }
    ;

stmts
    : stmt
    | stmts stmt                          { $$ = $1; }
    ;

label
    : name ':'                            { $$ = clemitconststring($1); clemitop(Label); }
    ;

proc_def
    : PROC proc_name proc_begin decls block { clendprocedure(); }
    | PROC COMMAND proc_begin_cmd decls block { clendprocedure(); }
    ;

proc_begin
    : %empty                              { clbeginprocedure($<text>0, false); }
    ;

proc_begin_cmd
    : %empty                              { clsetwordmode(false); clbeginprocedure($<text>0, true); }
    ;

proc_name
    : NAME
    | PROCNAME                            { clsetwordmode(false); }
    ;

cond
    : expr                                { $$ = $1; clemitmark(); }
    ;

opt_expr
    : %empty                              { $$ = clemitmark(); }
    | expr                                { $$ = $1; clemitmark(); }
    ;

mark
    : %empty                              { $$ = clemitmark(); }
    ;

expr
    : constant
    | argref
    | variable
    | call
    | when_expr
    | assignment
    | operation
    | '(' expr ')'                        { $$ = $2; }
    ;

operation
    : binary
    | prefix
    | postfix
    ;

binary
    : expr '+' expr                       { clemitop(Add); }
    | expr '-' expr                       { clemitop(Subtract); }
    | expr '*' expr                       { clemitop(Multiply); }
    | expr '/' expr                       { clemitop(Divide); }
    | expr '%' expr                       { clemitop(Remainder); }
    | expr EQ expr                        { clemitop(Equal); }
    | expr NE expr                        { clemitop(NotEqual); }
    | expr GT expr                        { clemitop(Greater); }
    | expr LT expr                        { clemitop(Less); }
    | expr GE expr                        { clemitop(GreaterEqual); }
    | expr LE expr                        { clemitop(LessEqual); }
    | expr BITAND expr                    { clemitop(BitAnd); }
    | expr BITOR expr                     { clemitop(BitOr); }
    | expr BITXOR expr                    { clemitop(BitXor); }
    | expr SHL expr                       { clemitop(ShiftLeft); }
    | expr SHR expr                       { clemitop(ShiftRight); }
    | expr ANDAND and_test expr           { $3->link = clemitmark(); $3->aux = clemitop(LogicalAnd); }
    | expr OROR or_test expr              { $3->link = clemitmark(); $3->aux = clemitop(LogicalOr); }
    ;

and_test
    : %empty                              { $$ = clemitcontrol(ShortCircuit); }
    ;

or_test
    : %empty                              { $$ = clemitcontrol(ShortCircuit); }
    ;

prefix
    : '-' expr %prec UNARY                { $$ = $2; clemitop(Negate); }
    | '+' expr %prec UNARY                { $$ = $2; clemitop(Plus); }
    | INC expr %prec UNARY                { $$ = $2; clemitop(PreIncrement); }
    | DEC expr %prec UNARY                { $$ = $2; clemitop(PreDecrement); }
    | '!' expr                            { $$ = $2; clemitop(Not); }
    | '~' expr                            { $$ = $2; clemitop(Complement); }
    ;

postfix
    : expr INC                            { clemitop(PostIncrement); }
    | expr DEC                            { clemitop(PostDecrement); }
    ;

constant
    : NUMBER                              { $$ = clemitconstint($1); }
    | STRING                              { $$ = clemitconststring($1); }
    | array_literal
    ;

argref
    : ARG                                 { $$ = clemitconstint($1); clemitop(PushArgument); }
    | ARGCOUNT                            { $$ = clemitop(PushArgumentCount); }
    | ARGEXPR '(' expr ')'                { $$ = $3; clemitop(PushArgument); }
    ;

variable
    : NAME                                { $$ = clemitcontrol(VariableReference); clemitstring($1); }
    | variable '[' expr ']'               { clemitop(Subscript); }
    | variable '.' name                   { clemitcontrol(Field); clemitstring($3); }
    ;

call
    : PROCNAME words                      { $$ = $2; clemitconststring($1); clemitop(CallProcedure); }
    | COMMAND words                       { $$ = $2; clemitconststring($1); clemitop(CallCommand); }
    ;

when_expr
    : when_head '(' cond ')' decls mark block mark
        { cllink($1, 1, $3); cllink($1, 2, $5); cllink($1, 3, $7); cllink($1, 4, $8); $$ = $1; }
    | when_head '(' ')' decls mark block mark
        { cllink($1, 1, nullptr); cllink($1, 2, $4); cllink($1, 3, $6); cllink($1, 4, $7); $$ = $1; }
    ;

assignment
    : expr '=' expr                       { clemitop(Assign); }
    | expr OPASSIGN expr                  { clemitconstint($2); clemitop(CompoundAssign); }
    ;

array_literal
    : '[' array_begin elements ']'        { $$ = $2; }
    | '[' ']'                             { $$ = clemitop(ArrayStart); }
    ;

array_begin
    : %empty                              { $$ = clemitop(ArrayStart); }
    ;

elements
    : element                             { clemitop(ArrayElement); }
    | elements ',' element                { clemitop(ArrayElement); }
    ;

element
    : expr                                { clemitconstint(1); }
    | expr ARROW expr                     { clemitconstint(2); }
    ;

if_head
    : IF                                  { $$ = clemitlinks(If, 4); }
    ;

while_head
    : WHILE                               { $$ = clemitlinks(While, 3); }
    ;

for_head
    : FOR                                 { $$ = clemitlinks(For, 5); }
    ;

when_head
    : WHEN                                { $$ = clemitlinks(When, 4); }
    ;

name
    : NAME
    | PROCNAME                            { clsetwordmode(false); }
    | COMMAND                             { clsetwordmode(false); }
    ;

words
    : %empty                              { $$ = clemitop(CreateFrame); }
    | words STRING                        { clemitconststring($2); clemitop(AddArgument); }
    | words NUMBER                        { clemitconstint($2); clemitop(AddArgument); }
    | words ARG                           { clemitconstint($2); clemitop(PushArgument); clemitop(AddArgument); }
    | words ARGS                          { clemitop(AddAllArguments); }
    | words ARGCOUNT                      { clemitop(PushArgumentCount); clemitop(AddArgument); }
    | words ARGEXPR '(' expr ')'          { clemitop(PushArgument); clemitop(AddArgument); }
    | words '(' expr_list ')'
    ;

expr_list
    : %empty                              { $$ = clemitop(Nop); }
    | expr                                { clemitop(AddArgument); }
    | expr_list ',' expr                  { clemitop(AddArgument); }
    ;

decls
    : %empty                              { $$ = clemitop(Nop); }
    | decls separator
    | decls decl_name                     { clemitop(InitialiseDeclared); }
    | decls decl_name '=' expr            { clemitop(Assign); }
    ;

decl_name
    : NAME                                { $$ = clemitcontrol(LocalDeclaration); clemitstring($1); }
    | decl_name '[' expr ']'              { clemitop(Subscript); }
    | decl_name '[' ']'                   { clemitop(DeclareEmptyArray); }
    | decl_name '.' name                  { clemitcontrol(Field); clemitstring($3); }
    ;

%%

// What a syntax error names: the token the parser stopped at and the one before it.
static int lastToken = 0, previousToken = 0;
static CLTokenValue lastValue, previousValue;

static int clyylex() {
    int token = cllex();
    clyylval = cltokenvalue;
    previousToken = lastToken;
    previousValue = lastValue;
    lastToken = token;
    lastValue = cltokenvalue;
    return token;
}

// The token the parser stopped at, as the user wrote it; empty when it cannot be told.
static std::string LastTokenText() {
    switch (lastToken) {
    case NAME:
    case PROCNAME:
    case COMMAND:
    case STRING:
        return lastValue.text ? "\"" + std::string(lastValue.text) + "\"" : "";
    case NUMBER:
        return "\"" + std::to_string(lastValue.number) + "\"";
    case ELSE:
        return "\"else\"";
    case END:
        return "end of text";
    case '\n':
        return "end of line";
    default:
        return lastToken > ' ' && lastToken < 127 ? "\"" + std::string(1, static_cast<char>(lastToken)) + "\"" : "";
    }
}

static void clyyerror(const char *message) {
    if (std::strcmp(message, "syntax error") != 0)
        clsyntaxerror(message);
    // A bare word followed by what cannot follow a value is taken for a command this language does
    // not have (`set x 1`, `puts text`, `[expr 1 + 2]`): it is named. Else the token the parser
    // stopped at is named.
    std::string text;
    // What stands only at the outermost level of a text, met inside braces (a block, a procedure's
    // body): the parse cannot go on, and the user is told why.
    const char *outermost = lastToken == INCLUDE     ? "include"
                            : lastToken == DIRECTORY ? "directory"
                            : lastToken == LINE      ? "#line"
                            : lastToken == PROC      ? "proc"
                                                     : nullptr;
    if (outermost)
        text = std::string("\"") + outermost + "\" inside braces: " + outermost +
               " stands only at the outermost level of a script, not in a block or a procedure";
    else if (previousToken == NAME && previousValue.text)
        text = "unknown command \"" + std::string(previousValue.text) + "\"";
    else if (std::string token = LastTokenText(); !token.empty())
        text = "unexpected " + token;
    clsyntaxerror(text.empty() ? nullptr : text.c_str());
}

CLParserGlobals clsaveparserglobals() {
    return {clyychar, clyylval, clyynerrs, lastToken, previousToken, lastValue, previousValue};
}

void clrestoreparserglobals(const CLParserGlobals &globals) {
    clyychar = globals.lookahead;
    clyylval = globals.value;
    clyynerrs = globals.errors;
    lastToken = globals.lastToken;
    previousToken = globals.previousToken;
    lastValue = globals.lastValue;
    previousValue = globals.previousValue;
}

int clparse() {
    lastToken = previousToken = 0;
    return clyyparse();
}
