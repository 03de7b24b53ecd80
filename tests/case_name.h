// case_name.h: readable names for parameterised test cases, made from the
// words that describe them.
#pragma once

#include <cctype>
#include <string>
#include <vector>

// "missing parent of a new folder" -> "MissingParentOfANewFolder",
// "--window=-2" -> "WindowMinus2": each run of letters and digits becomes a
// capitalised word, a minus sign before a digit becomes "Minus" and a plus
// sign "Plus"; everything else only separates words.
inline std::string case_name(const std::string& words)
{
    std::string name;
    bool word_start = true;
    for (size_t i = 0; i < words.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(words[i]);
        const bool before_digit = i + 1 < words.size() && std::isdigit(static_cast<unsigned char>(words[i + 1]));
        if (std::isalnum(c)) {
            name += word_start ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            word_start = false;
        } else {
            if ((c == '-' || c == '+') && before_digit)
                name += c == '-' ? "Minus" : "Plus";
            word_start = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// The same for a command line; a space inside an argument becomes "Space",
// an empty value ("--window=") "Empty" and "--" "EndOfOptions".
inline std::string case_name(const std::vector<std::string>& args)
{
    std::string words;
    for (const std::string& a : args) {
        if (a == "--") {
            words += " end of options ";
            continue;
        }
        for (char c : a)
            words += c == ' ' ? std::string(" space ") : std::string(1, c);
        words += !a.empty() && a.back() == '=' ? " empty " : " ";
    }
    return args.empty() ? "NoArguments" : case_name(words);
}

// A number as a name's part: 5 -> "5", -5 -> "Minus5".
inline std::string case_number(long long n)
{
    return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n);
}
