#include <gtest/gtest.h>
#include <type_traits>

#include "core/Exceptions.h"
#include "QtPrinters.h"

namespace {

// The text is the platform's own; every kind of list raises it word for word.
TEST(ListIndexError, EveryKindOfListSaysItInTheSameWords)
{
    const EListError list = ListIndexError(3);
    EXPECT_EQ(list.Message(), u"List index out of bounds (3)"_qs);

    const auto strings = ListIndexError<EStringListError>(-1);
    static_assert(std::is_same_v<decltype(strings), const EStringListError>);
    EXPECT_EQ(strings.Message(), u"List index out of bounds (-1)"_qs);
    EXPECT_STREQ(strings.what(), "List index out of bounds (-1)");
}

} // namespace
