#include "shading/programs/ProgramUtils.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/Log.h"
#include "shading/programs/PassUtils.h"

namespace ox {
namespace render {

namespace {

constexpr const char *UNINITIALIZED_OPTIONAL = "Attempted to access the value of an uninitialized optional object.";

int32_t bitsFor(int64_t count) {
    int32_t width = 0;
    while ((int64_t{1} << width) < std::max<int64_t>(2, count)) ++width;
    return width;
}

bool hasRange(const IDefineInfo &def) { return def.range && def.range->size() >= 2; }

// Whether the key bits of a value name its macro line alone; values a define cannot map
// exactly (out of range, unknown option, wrong kind) are keyed by their text instead.
bool mapsExactly(const IDefineRecord &def, const MacroValue &value) {
    if (def.type == "boolean") return true;
    if (def.type == "number") {
        int64_t v = 0;
        if (const auto *i = std::get_if<int32_t>(&value)) v = *i;
        else if (const auto *b = std::get_if<bool>(&value)) v = *b ? 1 : 0;
        else return false;
        return hasRange(def) && v >= (*def.range)[0] && v <= (*def.range)[1];
    }
    if (def.type == "string") {
        const auto *s = std::get_if<std::string>(&value);
        return s && def.options && std::find(def.options->begin(), def.options->end(), *s) != def.options->end();
    }
    return false;
}

template <typename N>
void appendNumber(std::string &out, N value) {
    char text[12];
    out.append(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

void appendTextSegment(std::string &key, int32_t offset, const MacroValue &value) {
    const std::string text = macroRecordAsString(value);
    key += std::to_string(offset) + ':' + std::to_string(text.size()) + ':' + text + '|';
}

template <typename Blocks, typename Samplers>
HandleMap makeHandles(const Blocks &blocks, const Samplers &samplerTextures) {
    HandleMap handles;
    for (const auto &block : blocks) {
        uint32_t offset = 0;
        for (const auto &member : block.members) {
            handles[member.name] = (static_cast<uint32_t>(member.type) << 26) | ((block.binding & 0x3FU) << 20) |
                                   ((member.count & 0xFFU) << 12) | (offset & 0xFFFU);
            offset += gfx::getTypeSize(member.type) / 4 * member.count;
        }
    }
    for (const auto &st : samplerTextures) {
        handles[st.name] =
            (static_cast<uint32_t>(st.type) << 26) | ((st.binding & 0x3FU) << 20) | ((st.count & 0xFFU) << 12);
    }
    return handles;
}

// Define names and values are written into the shader source as "#define NAME VALUE" lines: a
// name must be an identifier, and a value must not end the line (a line break, or a backslash that
// joins the next line) or hold other control characters.
bool isIdentifier(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

bool fitsOnTheLine(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F || byte == '\\';
    });
}

} // namespace

bool populateMacros(IProgramInfo &tmpl) {
    int32_t position = 0;
    for (IDefineRecord &def : tmpl.defines) {
        OX_FAIL_IF(!isIdentifier(def.name), false, "program %s: a define name is not an identifier", tmpl.name.c_str());
        OX_FAIL_IF(def.options && !std::all_of(def.options->begin(), def.options->end(), fitsOnTheLine), false,
                   "program %s: an option of define %s holds a line break or control character", tmpl.name.c_str(),
                   def.name.c_str());
        int32_t width = 1;
        if (def.type == "number") {
            OX_FAIL_IF(!hasRange(def), false, "%s define: %s", UNINITIALIZED_OPTIONAL, def.name.c_str());
            const int32_t low = (*def.range)[0];
            width = bitsFor(int64_t{(*def.range)[1]} - low + 1);
            def.map = [low](const MacroValue &value) -> int32_t {
                if (const auto *i = std::get_if<int32_t>(&value)) return static_cast<int32_t>(int64_t{*i} - low);
                if (const auto *b = std::get_if<bool>(&value)) return static_cast<int32_t>((*b ? 1 : 0) - int64_t{low});
                return 0;
            };
        } else if (def.type == "string") {
            OX_FAIL_IF(!def.options, false, "%s define: %s", UNINITIALIZED_OPTIONAL, def.name.c_str());
            width = bitsFor(static_cast<int64_t>(def.options->size()));
            def.map = [options = *def.options](const MacroValue &value) -> int32_t {
                const auto *s = std::get_if<std::string>(&value);
                if (!s) return 0;
                const auto it = std::find(options.begin(), options.end(), *s);
                return it == options.end() ? 0 : static_cast<int32_t>(it - options.begin());
            };
        } else if (def.type == "boolean") {
            // By the truth value the macro line is written from, so "false" keys as 0.
            def.map = [](const MacroValue &value) -> int32_t { return macroRecordAsBool(value) ? 1 : 0; };
        }
        def.offset = position;
        position += width;
    }
    if (position > 31) tmpl.uber = true;
    tmpl.constantMacros.clear();
    for (const auto &[name, value] : tmpl.builtins.statistics) {
        OX_FAIL_IF(!isIdentifier(name), false, "program %s: a statistics name is not an identifier", tmpl.name.c_str());
        tmpl.constantMacros += "#define " + name + ' ' + std::to_string(value) + '\n';
    }
    return true;
}

HandleMap genHandles(const IProgramInfo &tmpl) { return makeHandles(tmpl.blocks, tmpl.samplerTextures); }
HandleMap genHandles(const gfx::ShaderInfo &info) { return makeHandles(info.blocks, info.samplerTextures); }

std::string getVariantKey(const IProgramInfo &tmpl, const MacroRecord &defines, const MacroRecord *overrides) {
    std::string key;
    key.reserve(tmpl.uber ? tmpl.defines.size() * 6 + 12 : 20);
    uint32_t bits = 0;
    std::string textSegments;
    for (const IDefineRecord &def : tmpl.defines) {
        if (!def.map) continue;
        auto it = overrides ? overrides->find(def.name) : defines.end();
        if (!overrides || it == overrides->end()) {
            it = defines.find(def.name);
            if (it == defines.end()) continue;
        }
        if (!mapsExactly(def, it->second)) {
            appendTextSegment(textSegments, def.offset, it->second);
            continue;
        }
        const int32_t v = def.map(it->second);
        if (tmpl.uber) {
            appendNumber(key, def.offset);
            key += ':';
            appendNumber(key, v);
            key += '|';
        } else {
            bits |= static_cast<uint32_t>(v) << def.offset;
        }
    }
    if (!tmpl.uber) {
        char hex[8];
        const auto end = std::to_chars(hex, hex + sizeof(hex), bits, 16).ptr;
        key.assign(hex, end);
        key += '|';
    }
    key += textSegments;
    appendNumber(key, tmpl.hash);
    return key;
}

std::optional<std::vector<IMacroInfo>> prepareDefines(const MacroRecord &defines,
                                                      const std::vector<IDefineRecord> &infos) {
    std::vector<IMacroInfo> macros;
    macros.reserve(infos.size());
    for (const IDefineInfo &info : infos) {
        const auto it = defines.find(info.name);
        const bool present = it != defines.end();
        IMacroInfo &macro = macros.emplace_back();
        macro.name = info.name;
        if (info.type == "boolean") {
            macro.value = present && macroRecordAsBool(it->second) ? "1" : "0";
        } else if (info.type == "number" || info.type == "string") {
            if (present) {
                macro.value = macroRecordAsString(it->second);
            } else if (info.type == "number" ? !(info.range && !info.range->empty())
                                             : !(info.options && !info.options->empty())) {
                OX_LOGE("%s define: %s", UNINITIALIZED_OPTIONAL, info.name.c_str());
                return std::nullopt;
            } else {
                macro.value = info.type == "number" ? std::to_string(info.range->front()) : info.options->front();
            }
        } else {
            OX_LOGW("unknown define type '%s', name: %s", info.type.c_str(), info.name.c_str());
            macro.value = "-1";
        }
        OX_FAIL_IF(!fitsOnTheLine(macro.value), std::nullopt,
                   "the value of define %s holds a line break or control character", info.name.c_str());
        const auto *text = present ? std::get_if<std::string>(&it->second) : nullptr;
        macro.isDefault = !present || (text && *text == "0");
    }
    return macros;
}

std::vector<gfx::Attribute> getActiveAttributes(const IProgramInfo &tmpl,
                                                const std::vector<gfx::Attribute> &gfxAttributes,
                                                const MacroRecord &defines) {
    std::vector<gfx::Attribute> out;
    if (gfxAttributes.size() < tmpl.attributes.size()) {
        OX_LOGW("program %s: %zu gfx attributes for %zu attributes", tmpl.name.c_str(), gfxAttributes.size(),
                tmpl.attributes.size());
    }
    const size_t count = std::min(gfxAttributes.size(), tmpl.attributes.size());
    for (size_t i = 0; i < count; ++i) {
        const bool active = std::all_of(tmpl.attributes[i].defines.begin(), tmpl.attributes[i].defines.end(),
                                        [&](const std::string &cond) {
                                            if (!cond.empty() && cond[0] == '!') return !defines.count(cond.substr(1));
                                            const auto it = defines.find(cond);
                                            return it != defines.end() && macroRecordAsBool(it->second);
                                        });
        if (active) out.push_back(gfxAttributes[i]);
    }
    return out;
}

std::string getShaderInstanceName(const std::string &name, const std::vector<IMacroInfo> &macros) {
    std::string out = name;
    for (const IMacroInfo &macro : macros) {
        if (!macro.isDefault) out += '|' + macro.name + macro.value;
    }
    return out;
}

void addEffectDefaultProperties(std::vector<ITechniqueInfo> &techniques) {
    for (ITechniqueInfo &tech : techniques) {
        for (IPassInfoFull &pass : tech.passes) {
            if (!pass.propertyIndex || pass.properties) continue;
            const int32_t index = *pass.propertyIndex;
            if (index < 0 || static_cast<size_t>(index) >= tech.passes.size()) {
                OX_LOGW("propertyIndex %d is outside the %zu passes of its technique", index, tech.passes.size());
                continue;
            }
            const IPassInfoFull &source = tech.passes[static_cast<size_t>(index)];
            if (source.properties) pass.properties = *source.properties;
        }
    }
}

} // namespace render
} // namespace ox
