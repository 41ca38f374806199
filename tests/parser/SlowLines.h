#ifndef LINKPARSER_TESTS_SLOWLINES_H
#define LINKPARSER_TESTS_SLOWLINES_H

// Lines on which link-grammar spends far longer than on chat. Each took from
// 0.5 to 1.7 s when the parser's limits were measured in time, most of it in
// single passes of link-grammar that no time limit reaches. All but the first
// two were found by bench/parser/SlowLineSearch.cpp.

// The two too long for one line of source, each joined from its pieces.
inline constexpr char kSlowRepeats[] =
    "i'm ivery 'btito 'm i'm i'mm t'i'm m i'm i'm 'm i'm i'mm t'i'm m i'm ivery 'btito 'm i'm i'mm t'i'm m "
    "i'm i'm 'm i'm i'mm t'i'm m i'm ivery 'btito 'm i'm i'mm t'i'm m i'm i'm 'm i'm i'mm t'i'm m i'm ivery "
    "'btito 'm i'm i'mm t'i'm m i'm i'm 'm i'm i'mm t'i'm m i'm";
inline constexpr char kSlowMixed[] =
    "i'm iver:)y 'btito 'm i'm i'mm t'i'm m's i'm i'm 'mcan't i'm i''''mm t'i'm m i'mi'm ij'you'ery 'b@ito "
    "'m'i'm ihey 'mm t'i'm m";
inline const char* const kSlowLines[] = {
    "''''you''''''' ''''''' ''''''' ''''''' ''''''me",
    kSlowRepeats,
    "''''you'u''it's' ''''don't'' ''''''' ''''''' '''' '''''''i'mme''''' ''''''''''me",
    "''''you''''''' '''e'mm' ''''''' '''''i'' '''9}'idon't'mm' ''''''' ''''''me",
    kSlowMixed,
};

#endif
