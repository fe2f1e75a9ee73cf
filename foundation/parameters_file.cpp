#include "foundation/parameters_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "foundation/disk_file.h"
#include "foundation/file_utils.h"
#include "foundation/log.h"
#include "foundation/version.h"

namespace fs = std::filesystem;

namespace {

// Serialises every load-edit-save cycle of parameters.xml: stores come from the GUI thread and the run
// thread, and two unserialised cycles would lose one of the two changes.
std::mutex parametersMutex;

constexpr const char* rootName = "parameters";
constexpr const char* elementName = "parameter";

// A file the user made read-only is never written: the refusal is logged once per run with this consequence,
// and each refused store shows the status text.
constexpr std::string_view notKept = "settings changed in this run will not be kept";
constexpr std::string_view notKeptStatus = "Settings not kept: parameters.xml is read-only";

const char* lf_flagText(bool flag) { return flag ? "true" : "false"; }

bool lf_isFolderKey(std::string_view key) { return key.find("lfolder") != std::string_view::npos; }

// The loader of a restarted run leaves out the "{}={}" lines of the values it reads (set by gf_readParameters
// for its own thread only; initInstance reads the window position on the GUI thread meanwhile).
thread_local bool quietValues = false;
// The keys whose value the running load has named as not taken: a key read twice (one that stands in two
// lists) is named once.
thread_local std::vector<std::string>* namedKeys = nullptr;

// Logs a value that was not taken as it stands, once per load for each key.
void lf_nameValueNotTaken(const std::string& key, const std::string& line) {
    if (namedKeys != nullptr) {
        if (std::find(namedKeys->begin(), namedKeys->end(), key) != namedKeys->end()) return;
        namedKeys->push_back(key);
    }
    gf_logError(line);
}

std::string_view lf_trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool lf_sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A flag's text: "true"/"false" as the program writes them, and the words a user may type for them ("yes",
// "no", "1", "0", "t", "f", "y", "n", in any case); an empty text is off. Anything else is no flag.
std::optional<bool> lf_flagFromText(std::string_view text) {
    text = lf_trimmed(text);
    if (text.empty()) return false;
    for (std::string_view on : {"true", "yes", "1", "t", "y"})
        if (lf_sameLetters(text, on)) return true;
    for (std::string_view off : {"false", "no", "0", "f", "n"})
        if (lf_sameLetters(text, off)) return false;
    return std::nullopt;
}

// An integer's text: an optional sign and decimal digits, or hexadecimal after "0x"; spaces around are
// allowed. A number beyond 64 bits saturates. Anything else (letters, an empty text) is no number.
std::optional<std::int64_t> lf_numberFromText(std::string_view text) {
    text = lf_trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 16;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        if (magnitude < limit) magnitude = magnitude * base + digit;
    }
    return negative ? -magnitude : magnitude;
}

// The first "parameter" element of the key under a top-level "parameters" element. The key travels as an
// XPath variable, so that no key text can break the query.
pugi::xml_node lf_findParameterNode(const pugi::xml_node& document, std::string_view key) {
    pugi::xpath_variable_set variables;
    variables.set("key", std::string{key}.c_str());
    try {
        return document.select_node("/parameters/parameter[@name=$key]", &variables).node();
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

enum class FileState {
    loaded,
    missing,
    broken
};

// `why`, when given, receives what made a broken file unreadable.
FileState lf_loadFile(pugi::xml_document& document, const fs::path& path, std::string* why = nullptr) {
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return FileState::missing;
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (result) return FileState::loaded;
    if (why != nullptr)
        *why = result.status == pugi::status_file_not_found || result.status == pugi::status_io_error
                   ? std::string(result.description())
                   : fmt::format("{} at byte {}", result.description(), result.offset);
    document.reset();
    return FileState::broken;
}

// Keeps a copy of a file that cannot be read before anything replaces it. False when the copy failed (the
// file must then stay as it is).
bool lf_backUpBrokenFile(const fs::path& path) {
    try {
        gf_backupFile(path, BackupNaming::zeros);
        gf_logError(fmt::format("\"{}\" cannot be read; kept as \"{}\"", path.string(),
                                gf_backupName(path, BackupNaming::zeros, 1).string()));
        return true;
    } catch (const std::exception& e) {
        gf_logError(fmt::format("could not back up \"{}\": {}", path.string(), e.what()));
        return false;
    }
}

// A control to update once the loader has let go of the file lock (the window code may take locks of its
// own).
struct ControlUpdate {
    enum class Kind {
        check,
        number,
        text
    } kind;
    const ParameterControl* control;
    bool flag = false;
    std::int32_t number = 0;
    std::string text;
};
using ControlUpdates = std::vector<ControlUpdate>;

void lf_applyControlUpdates(const ControlUpdates& updates) {
    const SettingsControlHooks hooks = gf_settingsControlHooks();
    for (const ControlUpdate& u : updates) {
        switch (u.kind) {
        case ControlUpdate::Kind::check:
            if (hooks.setCheck) hooks.setCheck(*u.control, u.flag);
            break;
        case ControlUpdate::Kind::number:
            if (hooks.showInt) hooks.showInt(*u.control, u.number);
            break;
        case ControlUpdate::Kind::text:
            if (hooks.showText) hooks.showText(*u.control, u.text);
            break;
        }
    }
}

void lf_showCheck(ControlUpdates& updates, const BoolParameter& flag) {
    updates.push_back({ControlUpdate::Kind::check, &flag, flag.value.load(), 0, {}});
}

void lf_showNumber(ControlUpdates& updates, const GuiIntParameter& number) {
    updates.push_back({ControlUpdate::Kind::number, &number, false, number.value.load(), {}});
}

void lf_showText(ControlUpdates& updates, const GuiStringParameter& text) {
    updates.push_back({ControlUpdate::Kind::text, &text, false, 0, text.value()});
}

// The top-level "parameters" element, if the document has one.
pugi::xml_node lf_rootOf(pugi::xml_document& document) { return document.child(rootName); }

// Reads a flag; a missing node gives the default. Logs "{}={}". True when the node exists.
// The settings folder may not exist yet on a first start.
bool lf_saveReplacing(const pugi::xml_document& document, const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return gf_saveXmlReplacing(document, path);
}

bool lf_saveLogged(const pugi::xml_document& document, const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return gf_saveXml(document, path);
}

void lf_logValue(const Parameter& setting, std::string_view text) {
    if (!quietValues) gf_logLine(fmt::format("{}={}", setting.name, text));
}

bool lf_readBoolValue(BoolParameter& flag, const pugi::xml_node& document) {
    const pugi::xml_node node = lf_findParameterNode(document, flag.name);
    if (!node) {
        flag.value = flag.defaultValue;
        lf_logValue(flag, lf_flagText(flag.value.load()));
        return false;
    }
    const char* text = node.attribute("value").value();
    if (const std::optional<bool> on = lf_flagFromText(text)) {
        flag.value = *on;
    } else {
        flag.value = flag.defaultValue;
        lf_nameValueNotTaken(flag.name, fmt::format("{} \"{}\" is neither true nor false: its default {} taken",
                                                    flag.name, text, lf_flagText(flag.defaultValue)));
    }
    lf_logValue(flag, lf_flagText(flag.value.load()));
    return true;
}

bool lf_readFolderParameter(StringParameter& text, const pugi::xml_node& document, bool& nodePresent) {
    const pugi::xml_node node = lf_findParameterNode(document, text.name);
    nodePresent = static_cast<bool>(node);
    if (!node)
        text.set(text.defaultValue);
    else
        text.set(node.attribute("value").value());
    const std::string value = text.value();
    if (!value.empty()) lf_logValue(text, value);
    return nodePresent;
}

// Takes the key out of the file; the caller holds parametersMutex.
void lf_removeParameterNodeLocked(std::string_view key) {
    const fs::path path = gf_parametersPath();
    pugi::xml_document document;
    if (lf_loadFile(document, path) != FileState::loaded) return;
    if (gf_refuseReadOnlyFile(path, notKept)) return;
    if (pugi::xml_node root = lf_rootOf(document)) {
        const pugi::xml_node node = lf_findParameterNode(document, key);
        if (node) {
            node.parent().remove_child(node);
            gf_logLine(fmt::format("Parameter {} removed", key));
        }
    }
    if (!lf_saveReplacing(document, path)) gf_logLine("saving xml did not work?");
}

enum class StoreResult {
    stored,
    readOnly,  // the user made the file read-only: refused, logged once per run
    failed     // "saving xml did not work?"
};

// Stores one setting: the file is loaded afresh, the key's node edited or appended, the whole file saved.
StoreResult lf_storeParameter(std::string_view key, const std::string& text) {
    const fs::path path = gf_parametersPath();
    pugi::xml_document document;
    const FileState state = lf_loadFile(document, path);
    // Not written, and a broken one not backed up either: nothing will replace it.
    if (gf_isReadOnlyFile(path)) {
        gf_logLine(fmt::format("{}={}", key, text));
        gf_refuseReadOnlyFile(path, notKept);
        return StoreResult::readOnly;
    }
    if (state == FileState::broken && !lf_backUpBrokenFile(path)) {
        gf_logLine(fmt::format("{}={}", key, text));
        gf_logLine("saving xml did not work?");
        return StoreResult::failed;
    }
    pugi::xml_node root = state == FileState::loaded ? lf_rootOf(document) : pugi::xml_node{};
    if (!root) {
        root = document.append_child(rootName);
        gf_appendParameterNode(root, key, text);
    } else if (const pugi::xml_node node = lf_findParameterNode(document, key)) {
        if (pugi::xml_attribute value = node.attribute("value")) value.set_value(text.c_str());
    } else {
        gf_appendParameterNode(root, key, text);
    }
    gf_logLine(fmt::format("{}={}", key, text));
    if (!lf_saveReplacing(document, path)) {
        gf_logLine("saving xml did not work?");
        return StoreResult::failed;
    }
    return StoreResult::stored;
}

// One store under the file lock: makeText changes the setting and gives the text to store. The status line
// hears of a read-only file once the lock is let go.
template <class MakeText>
bool lf_store(std::string_view key, MakeText makeText) {
    StoreResult result = StoreResult::failed;
    {
        std::lock_guard lock{parametersMutex};
        result = lf_storeParameter(key, makeText());
    }
    if (result == StoreResult::readOnly) gf_noteStatus(notKeptStatus, false);
    return result == StoreResult::stored;
}

void lf_initFailed(std::string_view key, std::string_view text) {
    gf_log(fmt::format("{}adding init xml parameter {} with {} failed!", "===> ", key, text));
}

void lf_initBoolParameter(BoolParameter& flag, pugi::xml_node root) {
    if (!gf_appendBoolParameterNode(root, flag.name, flag.defaultValue))
        lf_initFailed(flag.name, lf_flagText(flag.defaultValue));
    flag.value = flag.defaultValue;
    lf_logValue(flag, lf_flagText(flag.defaultValue));
}

void lf_initIntParameter(IntParameter& number, pugi::xml_node root) {
    if (!gf_appendIntParameterNode(root, number.name, number.defaultValue))
        lf_initFailed(number.name, std::to_string(number.defaultValue));
    number.value = number.defaultValue;
    lf_logValue(number, std::to_string(number.defaultValue));
}

// The new file records the running version under PROGRAM_VERSION, while the setting itself keeps its empty
// default: the run preparation still sees a first start with this settings file (and then stores the version
// itself).
void lf_initStringParameter(StringParameter& text, pugi::xml_node root) {
    const std::string fileText = &text == &PROGRAM_VERSION ? programVersion.toString() : text.defaultValue;
    if (!gf_appendParameterNode(root, text.name, fileText)) lf_initFailed(text.name, fileText);
    text.set(text.defaultValue);
    lf_logValue(text, text.defaultValue);
}

void lf_appendMissingText(pugi::xml_document& document, const StringParameter& text) {
    if (pugi::xml_node root = lf_rootOf(document)) gf_appendParameterNode(root, text.name, text.value());
}

}  // namespace

fs::path gf_parametersFolder() { return gf_getAppDataPath() / programShortName; }

fs::path gf_parametersPath() { return gf_parametersFolder() / parametersFileName; }

std::string gf_parameterXPath(std::string_view key) { return fmt::format("/parameters/parameter[@name='{}']", key); }

bool gf_appendParameterNode(pugi::xml_node parent, std::string_view key, std::string_view text) {
    if (parent.type() != pugi::node_element && parent.type() != pugi::node_document) return false;
    pugi::xml_node node = parent.append_child(elementName);
    if (!node) return false;
    node.append_attribute("name").set_value(std::string{key}.c_str());
    node.append_attribute("value").set_value(std::string{text}.c_str());
    return true;
}

bool gf_appendIntParameterNode(pugi::xml_node parent, std::string_view key, std::int32_t number) {
    return gf_appendParameterNode(parent, key, std::to_string(number));
}

bool gf_appendBoolParameterNode(pugi::xml_node parent, std::string_view key, bool flag) {
    return gf_appendParameterNode(parent, key, lf_flagText(flag));
}

bool gf_setIntAttribute(pugi::xml_node node, std::string_view attributeName, std::int32_t number) {
    pugi::xml_attribute attribute = node.attribute(std::string{attributeName}.c_str());
    if (!attribute) return false;
    attribute.set_value(std::to_string(number).c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The settings objects' own file operations.

void StringParameter::log() const { gf_logLine(fmt::format("{}={}", name, value())); }

bool StringParameter::save() {
    return lf_store(name, [this] { return value(); });
}

bool StringParameter::save(std::string text) {
    return lf_store(name, [&] {
        set(text);
        return text;
    });
}

void IntParameter::log() const { gf_logLine(fmt::format("{}={}", name, value.load())); }

bool IntParameter::read(const pugi::xml_node& document, bool logIt) {
    const pugi::xml_node node = lf_findParameterNode(document, name);
    const pugi::xml_attribute attribute = node.attribute("value");
    if (!node) {
        value = defaultValue;
    } else if (!attribute) {
        value = clamp(0);
    } else if (const std::optional<std::int64_t> number = lf_numberFromText(attribute.value())) {
        const std::int32_t taken = *number < min ? min : (*number > max ? max : static_cast<std::int32_t>(*number));
        value = taken;
        if (logIt && taken != *number)
            lf_nameValueNotTaken(name, fmt::format("{} {} is outside its range {}..{}: {} taken", name,
                                                   lf_trimmed(attribute.value()), min, max, taken));
    } else {
        value = defaultValue;
        if (logIt)
            lf_nameValueNotTaken(name, fmt::format("{} \"{}\" is no number: its default {} taken", name,
                                                   attribute.value(), defaultValue));
    }
    if (logIt) lf_logValue(*this, std::to_string(value.load()));
    return static_cast<bool>(node);
}

bool IntParameter::save() {
    return lf_store(name, [this] { return std::to_string(value.load()); });
}

bool IntParameter::save(std::int32_t number) {
    return lf_store(name, [&] {
        value = number;
        return std::to_string(number);
    });
}

void BoolParameter::log() const { gf_logLine(fmt::format("{}={}", name, lf_flagText(value.load()))); }

bool BoolParameter::save() {
    return lf_store(name, [this] { return std::string(lf_flagText(value.load())); });
}

bool BoolParameter::save(bool flag) {
    return lf_store(name, [&] {
        value = flag;
        return std::string(lf_flagText(flag));
    });
}

// ---------------------------------------------------------------------------------------------------------
// Readers.

bool gf_readBoolParameter(pugi::xml_document& document, BoolParameter& flag) {
    const bool found = lf_readBoolValue(flag, document);
    if (!found) {
        if (pugi::xml_node root = lf_rootOf(document)) gf_appendBoolParameterNode(root, flag.name, flag.value.load());
    }
    return found;
}

bool gf_readGuiBoolParameter(pugi::xml_document& document, BoolParameter& flag) {
    const bool found = gf_readBoolParameter(document, flag);
    ControlUpdates updates;
    lf_showCheck(updates, flag);
    lf_applyControlUpdates(updates);
    return found;
}

bool gf_readIntParameter(pugi::xml_document& document, IntParameter& number) {
    const bool found = number.read(document, true);
    if (!found) {
        if (pugi::xml_node root = lf_rootOf(document))
            gf_appendIntParameterNode(root, number.name, number.value.load());
    }
    return found;
}

bool gf_readGuiIntParameter(pugi::xml_document& document, GuiIntParameter& number) {
    const bool found = gf_readIntParameter(document, number);
    ControlUpdates updates;
    lf_showNumber(updates, number);
    lf_applyControlUpdates(updates);
    return found;
}

bool gf_readStringParameter(StringParameter& text, const pugi::xml_node& document) {
    const pugi::xml_node node = lf_findParameterNode(document, text.name);
    if (!node)
        text.set(text.defaultValue);
    else
        text.set(node.attribute("value").value());
    lf_logValue(text, text.value());
    return static_cast<bool>(node);
}

void gf_removeParameter(std::string_view key) {
    std::lock_guard lock{parametersMutex};
    lf_removeParameterNodeLocked(key);
}

// ---------------------------------------------------------------------------------------------------------
// The start-up loader.

void gf_readParameters(const std::vector<BoolParameter*>& plainFlags, const std::vector<BoolParameter*>& checkBoxFlags,
                       const std::vector<IntParameter*>& plainIntegers,
                       const std::vector<GuiIntParameter*>& fieldIntegers, const std::vector<StringParameter*>& texts,
                       const std::vector<GuiStringParameter*>& fieldTexts, bool logValues) {
    ControlUpdates updates;
    bool readOnly = false;
    {
        std::lock_guard lock{parametersMutex};
        std::vector<std::string> named;
        struct LoadScope {
            LoadScope(bool quiet, std::vector<std::string>& keys) {
                quietValues = quiet;
                namedKeys = &keys;
            }
            ~LoadScope() {
                quietValues = false;
                namedKeys = nullptr;
            }
            LoadScope(const LoadScope&) = delete;
            LoadScope& operator=(const LoadScope&) = delete;
        } scope{!logValues, named};
        const fs::path path = gf_parametersPath();
        if (logValues)
            gf_log(gf_bannerLine(70, 0, true, false, "parameters"));
        else
            gf_log(fmt::format("parameters read again from \"{}\" (each value as logged at the start and since)",
                               path.string()));
        pugi::xml_document document;
        std::string parseError;
        const FileState state = lf_loadFile(document, path, &parseError);

        if (state == FileState::missing) {
            gf_log(fmt::format("{} not found, default values taken:", path.string()));
        } else if (state == FileState::broken) {
            gf_log(fmt::format("{} was found but could not be read ({}), default values taken:", path.string(),
                               parseError));
        }
        if (state != FileState::loaded) {
            // A file that exists but cannot be read is kept as a backup; when even that fails, it stays as it
            // is and the defaults hold for this run only.
            // A read-only one is not even backed up: nothing will replace it.
            const bool mayReplace =
                state == FileState::missing || (!gf_isReadOnlyFile(path) && lf_backUpBrokenFile(path));
            document.reset();
            pugi::xml_node root = document.append_child(rootName);
            for (BoolParameter* flag : plainFlags) lf_initBoolParameter(*flag, root);
            for (BoolParameter* flag : checkBoxFlags) {
                lf_initBoolParameter(*flag, root);
                lf_showCheck(updates, *flag);
            }
            for (IntParameter* number : plainIntegers) lf_initIntParameter(*number, root);
            for (GuiIntParameter* number : fieldIntegers) {
                lf_initIntParameter(*number, root);
                lf_showNumber(updates, *number);
            }
            for (StringParameter* text : texts) {
                if (lf_isFolderKey(text->name))
                    text->set(text->defaultValue);  // folder keys get no element
                else
                    lf_initStringParameter(*text, root);
            }
            for (GuiStringParameter* text : fieldTexts) {
                lf_initStringParameter(*text, root);
                lf_showText(updates, *text);
            }
            if (mayReplace)
                lf_saveLogged(document, path);
            else
                readOnly = gf_refuseReadOnlyFile(path, notKept);
        } else {
            if (logValues) gf_log(fmt::format("from \"{}\"", path.string()));
            for (BoolParameter* flag : plainFlags) gf_readBoolParameter(document, *flag);
            for (BoolParameter* flag : checkBoxFlags) {
                gf_readBoolParameter(document, *flag);
                lf_showCheck(updates, *flag);
            }
            for (IntParameter* number : plainIntegers) gf_readIntParameter(document, *number);
            for (GuiIntParameter* number : fieldIntegers) {
                gf_readIntParameter(document, *number);
                lf_showNumber(updates, *number);
            }
            for (StringParameter* text : texts) {
                if (lf_isFolderKey(text->name)) {
                    bool present = false;
                    lf_readFolderParameter(*text, document, present);
                    if (present && text->value().empty()) {
                        lf_removeParameterNodeLocked(text->name);
                        if (pugi::xml_node node = lf_findParameterNode(document, text->name))
                            node.parent().remove_child(node);
                    }
                } else if (!gf_readStringParameter(*text, document)) {
                    lf_appendMissingText(document, *text);
                }
            }
            for (GuiStringParameter* text : fieldTexts) {
                if (!gf_readStringParameter(*text, document)) lf_appendMissingText(document, *text);
                lf_showText(updates, *text);
            }
            readOnly = gf_refuseReadOnlyFile(path, notKept);
            if (!readOnly) lf_saveLogged(document, path);
        }
        if (logValues) gf_log(gf_bannerLine(70, 10, false, true, ""));
    }
    if (readOnly) gf_noteStatus(notKeptStatus, false);
    lf_applyControlUpdates(updates);
}

void gf_readParameters(const SettingsRegistry& registry, bool logValues) {
    gf_readParameters(registry.plainFlags, registry.checkBoxFlags, registry.plainIntegers, registry.fieldIntegers,
                      registry.texts, registry.fieldTexts, logValues);
}
