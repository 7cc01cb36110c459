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

TEST(OleObject, AStorageAndItsPicturesLeaveWithTheLastObjectHoldingThem)
{
    const QByteArray original = oletest::equationStorage("held for a while");
    const qsizetype before = OleObject::liveStorageCount();
    auto first = OleObject::load(original);
    OlePicture icon;
    icon.data = QByteArrayLiteral("not drawn here");
    icon.sizePixels = QSize(20, 30);
    first->setIconPicture(icon);
    auto second = OleObject::load(QByteArray(original.constData(), original.size()));
    EXPECT_EQ(OleObject::liveStorageCount(), before + 1);
    EXPECT_EQ(second->picture(4).sizePixels, QSize(20, 30));

    // While one holder lives, a copy still finds the shared bytes and the picture.
    first.reset();
    EXPECT_EQ(OleObject::liveStorageCount(), before + 1);
    EXPECT_EQ(OleObject::checkedStorage(QByteArray(original.constData(), original.size())).constData(),
        second->storage().constData());
    EXPECT_EQ(OleObject::load(original)->picture(4).sizePixels, QSize(20, 30));

    // With the last one gone nothing of the storage is kept: a new copy is its own and shows no
    // picture, and checking bytes no object holds remembers nothing.
    second.reset();
    EXPECT_EQ(OleObject::liveStorageCount(), before);
    const QByteArray copy(original.constData(), original.size());
    EXPECT_EQ(OleObject::checkedStorage(copy).constData(), copy.constData());
    EXPECT_TRUE(OleObject::rootClassId(copy).has_value());
    EXPECT_EQ(OleObject::liveStorageCount(), before);
    const auto again = OleObject::load(copy);
    EXPECT_TRUE(again->picture(4).isEmpty());
    EXPECT_EQ(again->storage().constData(), copy.constData());
}
