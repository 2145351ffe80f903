#include "app/CorvaleUtils.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using app::CNPJ;
using app::CPF;
using app::OnlyNumber;
using app::ValidaCpfCnpj;

TEST(CorvaleUtils, OnlyNumberKeepsTheDigitsInOrder)
{
    EXPECT_EQ(OnlyNumber("(11) 9 8765-4321"), "11987654321");
    EXPECT_EQ(OnlyNumber("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(OnlyNumber("04533-000"), "04533000");
    EXPECT_EQ(OnlyNumber("sem número"), "");
    EXPECT_EQ(OnlyNumber(""), "");
    // Digits of other scripts are no ASCII digits.
    EXPECT_EQ(OnlyNumber("١٢3"), "3");
}

TEST(CorvaleUtils, DocumentChecks)
{
    struct Case {
        const char *typed;
        bool valid;
    } cases[] = {
        {"52998224725", true},
        {"529.982.247-25", true},
        {" 529 982 247 25 ", true},
        {"52998224724", false}, // second check digit wrong
        {"52998224735", false}, // first check digit wrong
        {"12345678909", true},
        {"11111111111", true}, // a repeated digit passes when its check digits fit
        {"11222333000181", true},
        {"11.222.333/0001-81", true},
        {"11222333000182", false},
        {"00000000000000", true},
        {"00000000000", true},
        {"529982247250", false},    // 12 digits: neither
        {"5299822472", false},      // 10 digits
        {"112223330001811", false}, // 15 digits
        {"", false},
        {"CPF", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ValidaCpfCnpj(c.typed), c.valid) << c.typed;
}

TEST(CorvaleUtils, CheckDigitFunctionsOnTheirOwn)
{
    // Characters after the 11th (14th) are not looked at; shorter texts are no document.
    EXPECT_TRUE(CPF("529982247259999"));
    EXPECT_FALSE(CPF("5299822472"));
    EXPECT_TRUE(CNPJ("11222333000181xx"));
    EXPECT_FALSE(CNPJ("1122233300018"));
    // A non-digit among the weighted characters is a conversion error; in the check digits
    // it is simply no match.
    EXPECT_THROW(CPF("52a98224725"), platform::EConvertError);
    EXPECT_THROW(CNPJ("11222333a00181"), platform::EConvertError);
    EXPECT_FALSE(CPF("529982247x5"));
}
