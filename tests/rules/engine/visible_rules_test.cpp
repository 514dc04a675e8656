#include "test_host.h"

#include "rules/engine/visible_rules_service.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

Shared<Rule> rule(const char16_t *id, const char16_t *name)
{
    return std::make_shared<Rule>(QString::fromUtf16(id), QString::fromUtf16(name), u"text"_qs, false);
}

std::shared_ptr<InfoLink> ruleLink(const char16_t *id, const char16_t *targetId, bool hidden = false)
{
    auto link = std::make_shared<InfoLink>();
    link->id = QString::fromUtf16(id);
    link->targetId = QString::fromUtf16(targetId);
    link->type = u"rule"_qs;
    link->hidden = hidden;
    return link;
}

QStringList names(const SharedList<Rule> &rules)
{
    QStringList result;
    for (const auto &r : rules)
        result << r->name;
    return result;
}

TEST(VisibleRulesTest, UnitLinkedAndModelRules)
{
    const SharedList<Rule> shared{rule(u"oath", u"Oath of Moment"), rule(u"ds", u"Deep Strike"),
                                  rule(u"gone", u"Gone"), rule(u"fnp", u"Feel No Pain")};
    SelectionEntry entry;
    auto appended = ruleLink(u"l-fnp", u"fnp");
    auto append = std::make_shared<Modifier>();
    append->type = u"append"_qs;
    append->field = u"name"_qs;
    append->value = u"5+"_qs;
    appended->modifiers = SharedList<Modifier>{append};
    entry.infoLinks = SharedList<InfoLink>{ruleLink(u"l-oath", u"oath"), ruleLink(u"l-gone", u"gone", true),
                                           ruleLink(u"l-missing", u"nothing"), appended};

    auto unit = test::makeSelection(u"u"_qs, u"::e"_qs, 1, u"unit"_qs);
    unit->rules = SharedList<Rule>{rule(u"r-leader", u"Leader (Bodyguard)"), rule(u"gone", u"Hidden own rule"),
                                   rule(u"r-shared", u"Shock Assault")};
    auto sergeant = test::makeSelection(u"m1"_qs, u"::e::sgt"_qs, 1, u"model"_qs);
    sergeant->name = u"Sergeant"_qs;
    sergeant->rules = SharedList<Rule>{rule(u"x", u"Shock Assault"), rule(u"y", u"Sergeant's Orders"),
                                       rule(u"z", u"Vanguard")};
    auto trooper = test::makeSelection(u"m2"_qs, u"::e::tr"_qs, 4, u"model"_qs);
    trooper->name = u"Trooper"_qs;
    trooper->rules = SharedList<Rule>{rule(u"z", u"Vanguard")};
    trooper->infoLinks = SharedList<InfoLink>{ruleLink(u"l-ds", u"ds")};
    auto trooper2 = test::makeSelection(u"m3"_qs, u"::e::tr"_qs, 1, u"model"_qs);
    trooper2->name = u"Trooper"_qs;
    trooper2->rules = SharedList<Rule>{rule(u"z", u"Vanguard")};
    test::addChild(*unit, sergeant);
    test::addChild(*unit, trooper);
    test::addChild(*unit, trooper2);

    const auto hidden = [](const Subject &element) {
        if (const auto *link = std::get_if<const InfoLink *>(&element))
            return (*link)->hidden;
        return false;
    };
    EXPECT_EQ(names(VisibleRulesService::visibleRulesFor(hidden, *unit, entry, shared)),
              (QStringList{u"Shock Assault"_qs, u"Oath of Moment"_qs, u"Feel No Pain 5+"_qs,
                           u"Sergeant's Orders"_qs, u"Vanguard (Sergeant)"_qs, u"Vanguard (Trooper)"_qs,
                           u"Deep Strike (Trooper)"_qs}));
}

} // namespace
} // namespace kestrine
