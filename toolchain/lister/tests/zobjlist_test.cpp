/*
 * Tests the text helpers of the ZOBJ listing: expression texts, the nesting limit, name cutting
 * and demangling. Expressions go from zobjgen's notation to encoded bytes, through a temporary
 * file, and back to text by way of zobjexpressiontext. A failed decoding is turned into a string
 * with its report count, so good and bad input share one table.
 */
#include "toolchain/lister/zobjlist.h"

#include "tests/tools/zobjgen/zobjgen.h"
#include "toolchain/zobj/zobj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Count(int, const char *, void *data) { ++*static_cast<int *>(data); }

// The text of the expression encoded by bytes, or "failed" with the number of reports.
std::string ExpressionText(const zobjgen::Bytes &bytes) {
    std::FILE *file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    int reports = 0;
    AioHandle *in = nullptr;
    // No seek record is passed: decoding an expression reads integers in sequence and does not ask
    // for the file size.
    aioopenfile(&in, file, nullptr, nullptr, Count, &reports, nullptr);
    std::string text;
    int status = zobjexpressiontext(in, &text);
    aioclose(in);
    std::fclose(file);
    return status == AIO_SUCCESS ? text : "failed after " + std::to_string(reports) + " report(s)";
}

// An expression as zobjgen writes it from the description's syntax.
zobjgen::Bytes Encoded(const std::string &expression) {
    zobjgen::Generator generator;
    std::vector<zobjgen::Field> fields = generator.ParseFields(expression);
    // The first parsed field is the whole expression; at(0) throws if the text yields none.
    return zobjgen::Bytes(fields.at(0).bytes.begin(), fields.at(0).bytes.end());
}

} // namespace

TEST(ZobjListing, ExpressionTexts) {
    const std::pair<const char *, const char *> cases[] = {
        {"(+ 1 (* 2 3))", "1+(2*3)"},
        {"(MAX (+ 1 2) 3)", "MAX(1+2,3)"},
        {"(- (+ 1 2) (/ 6 (% 7 4)))", "(1+2)-(6/(7%4))"},
        {"(AP (+ (LP) (SV 3)))", "AP(LP+SV:3)"},
        {"(MIN (SS -2) (* (WL) (SC)))", "MIN(SS:-2,WL*SC)"},
        {"(LIT -2147483648)", "-2147483648"},
        {"(AP (MAX (AP 1) (+ (MIN 1 2) 3)))", "AP(MAX(AP(1),MIN(1,2)+3))"},
        {"(99 1 2)", "failed after 1 report(s)"},
        {"(+ 1 (15))", "failed after 1 report(s)"},
    };
    // Operators nested in operators get parentheses, while arguments of MAX, MIN and AP start
    // afresh without them.
    for (auto [expression, text] : cases)
        EXPECT_EQ(ExpressionText(Encoded(expression)), text) << expression;
}

TEST(ZobjListing, ExpressionNestingIsBounded) {
    // Thousands of nested "+" on a damaged file end with one report instead of a deep recursion.
    zobjgen::Bytes deep;
    for (int i = 0; i < 100000; ++i)
        deep.push_back(static_cast<unsigned char>(ZOBJ_EXPR_PLUS));
    EXPECT_EQ(ExpressionText(deep), "failed after 1 report(s)");
    zobjgen::Bytes fine;
    for (int i = 0; i < kExpressionDepth; ++i)
        fine.push_back(static_cast<unsigned char>(ZOBJ_EXPR_PLUS));
    // A tree of N binary operators needs N + 1 operands, hence the <=. Each operand is two bytes,
    // a literal's code and its value 1.
    for (int i = 0; i <= kExpressionDepth; ++i) {
        fine.push_back(1);
        fine.push_back(1);
    }
    // N + 1 digits and N plus signs make 2N + 1 characters; each operator but the outermost adds
    // two parentheses. For N = 2 the text is "(1+1)+1", 7 characters.
    EXPECT_EQ(ExpressionText(fine).size(), 2u * kExpressionDepth + 1 + 2u * (kExpressionDepth - 1));
}

TEST(ZobjListing, NameCutting) {
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {thirty, 25, "abcdefghijklmnopqrstuvwx$"},
        {thirty, 20, "abcdefghijklmnopqrs$"},
        {thirty.substr(0, 25), 25, thirty.substr(0, 25)},
        {thirty.substr(0, 26), 25, "abcdefghijklmnopqrstuvwx$"},
        {"", 25, ""},
    };
    // A cut name fills the width exactly, with '$' as its last character; a name of exactly 25
    // characters stays whole at width 25.
    for (const auto &[name, width, cut] : cases)
        EXPECT_EQ(cutname(name, width), cut) << name << " " << width;
}

TEST(ZobjListing, DemangledNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"foo__3BarFv", "Bar::foo()"},
        {"plain", "plain"},
        {"foo__3BarFv@__ct__3BarFv", "Bar::foo():Bar::Bar()"},
        {"foo__3BarFv%anything@after", "Bar::foo()"},
        {"a@b@", "a:b:"},
        {std::string(2000, 'x'), std::string(1023, 'x')},
    };
    // In "a@b@" the empty piece after the last '@' still follows a colon, hence "a:b:".
    for (const auto &[name, shown] : cases)
        EXPECT_EQ(demanglename(name), shown) << name.substr(0, 40);
}
