/*
 * Serves the message strip's help lines from a table that is parsed out of embedded JSON at the
 * first lookup and then kept, unchanged, for the rest of the process. The two key builders turn
 * displayed names into lookup keys, so rewording a displayed name also changes the key it asks
 * for.
 */
#include "editor/HelpTexts.h"

#include <BinaryData.h>

namespace
{
    const HelpTable& getHelpTable()
    {
        // Built on first use; a function-local static makes a second thread
        // wait for the first to finish loading instead of reading half a map.
        static const HelpTable table = parseHelpTable (juce::String::fromUTF8 (BinaryData::help_json,
                                                                               BinaryData::help_jsonSize));
        return table;
    }
}

HelpTable parseHelpTable (const juce::String& jsonText)
{
    HelpTable table;
    const auto document = juce::JSON::parse (jsonText);

    if (auto* object = document.getDynamicObject(); object != nullptr && document.isObject())
    {
        for (const auto& member : object->getProperties())
        {
            const auto name = member.name.toString();

            if (name != "_comment")
                table.insert_or_assign (name.toStdString(), member.value.toString());
        }
    }

    return table;
}

juce::String helpTextFor (const juce::String& key)
{
    const auto& table = getHelpTable();

    // The table is shared and const, so an unknown key must not add an entry, as operator[] would;
    // it falls through to the empty string.
    if (const auto found = table.find (key.toStdString()); found != table.end())
        return found->second;

    return {};
}

juce::String modTargetHelpKey (const juce::String& targetName)
{
    return "modTarget." + targetName.toLowerCase().replace (" ", "-").replace ("/", "-");
}

juce::String bankViewHelpKey (const juce::String& itemText)
{
    return "bankView." + itemText.toLowerCase().replace (" ", "-");
}
