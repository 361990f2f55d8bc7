/*
 * Gives every user of a parameter the same text to find it by: the layout registers parameters
 * under these constants, and the editor names its relays with them and looks the parameters up
 * again. The order here carries no meaning, but a new parameter also needs an entry in the layout
 * and in one of the editor's two lists to reach the page.
 */
#pragma once

// Parameter IDs as the host, the saved state and the page know them. The VST3
// layer hashes these texts into the host's parameter numbers, so they must never change.
namespace Mossglen::ParamIDs
{
inline constexpr const char* oscWave = "oscWave";
inline constexpr const char* pulseWidth = "pulseWidth";
inline constexpr const char* subLevel = "subLevel";
inline constexpr const char* noiseLevel = "noiseLevel";
inline constexpr const char* osc2Wave = "osc2Wave";
// An integer parameter in the layout, yet the editor binds it through a slider relay like the
// float ones.
inline constexpr const char* osc2Coarse = "osc2Coarse";
inline constexpr const char* osc2Fine = "osc2Fine";
inline constexpr const char* osc2Level = "osc2Level";
inline constexpr const char* filterType = "filterType";
inline constexpr const char* filterSlope = "filterSlope";
inline constexpr const char* cutoff = "cutoff";
inline constexpr const char* resonance = "resonance";
inline constexpr const char* filterEnvAmount = "filterEnvAmount";
inline constexpr const char* keyTrack = "keyTrack";
inline constexpr const char* velToFilter = "velToFilter";
inline constexpr const char* lfoShape = "lfoShape";
inline constexpr const char* lfoRate = "lfoRate";
inline constexpr const char* lfoToCutoff = "lfoToCutoff";
inline constexpr const char* lfoToPitch = "lfoToPitch";
inline constexpr const char* lfoToPw = "lfoToPw";
inline constexpr const char* filterAttack = "filterAttack";
inline constexpr const char* filterDecay = "filterDecay";
inline constexpr const char* filterSustain = "filterSustain";
inline constexpr const char* filterRelease = "filterRelease";
inline constexpr const char* ampAttack = "ampAttack";
inline constexpr const char* ampDecay = "ampDecay";
inline constexpr const char* ampSustain = "ampSustain";
inline constexpr const char* ampRelease = "ampRelease";
// A choice parameter, so it belongs in the editor's combo list, not its slider list.
inline constexpr const char* voiceMode = "voiceMode";
inline constexpr const char* glide = "glide";
inline constexpr const char* outputLevel = "outputLevel";
} // namespace Mossglen::ParamIDs
