#include "platform/ole/ole_object.h"

#include "platform/ole/ole_test_objects.h"
#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

TEST(OleObject, CopiesOfAStorageShareTheCheckedBytesAndKeepTheirClass)
{
    const QByteArray original = oletest::equationStorage("shared formula");
    const auto first = OleObject::load(original);
    // A copy byte for byte, as the own format or the clipboard brings it back.
    const QByteArray copy(original.constData(), original.size());
    const auto second = OleObject::load(copy);
    EXPECT_EQ(second->className(), QStringLiteral("Equation.3"));
    EXPECT_EQ(second->storage(), original);
    EXPECT_EQ(second->storage().constData(), first->storage().constData());
    EXPECT_EQ(OleObject::checkedStorage(copy).constData(), first->storage().constData());
    // Another storage is its own.
    const auto other = OleObject::load(oletest::equationStorage("another formula"));
    EXPECT_NE(other->storage(), original);
}

TEST(OleObject, DamagedStorageIsRefusedAlsoAfterItsIntactOriginal)
{
    const QByteArray intact = oletest::equationStorage("to be damaged");
    ASSERT_NO_THROW(OleObject::load(intact));
    QByteArray damaged = intact;
    damaged.truncate(damaged.size() / 2);
    EXPECT_THROW(OleObject::load(damaged), PlatformError);
    EXPECT_THROW(OleObject::checkedStorage(damaged), PlatformError);
    QByteArray flipped = intact;
    flipped[0] = char(flipped[0] ^ 0xFF); // the signature
    EXPECT_THROW(OleObject::load(flipped), PlatformError);
}
