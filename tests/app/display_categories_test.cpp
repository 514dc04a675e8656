/*
 * Checks category headings with no roster against the headings of the roster being edited, with
 * the Space Marines catalogue loaded. With no roster, the controller must give the same headings,
 * name by name, as the edited one.
 */
#include "app_fixture.h"

namespace kestrine::test {
namespace {

class DisplayCategoriesTest : public AppFixture
{};

TEST_F(DisplayCategoriesTest, NoRosterGivesTheEditedRostersHeadings)
{
    AppController &app = makeLoadedController();
    app.armyList().setValue(plainList(u"edited"_qs, u"Edited"_qs));
    const CategoryHeadings edited = app.displayCategories();
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->empty());
    const CategoryHeadings none = app.displayCategoriesFor(nullptr);
    ASSERT_EQ(none->size(), edited->size());
    for (std::size_t i = 0; i < none->size(); ++i)
        EXPECT_EQ(none->at(i)->name, edited->at(i)->name);
}

} // namespace
} // namespace kestrine::test
