/*
 * Keeps the Chinese words for each Situation in one fixed table; Text finds a situation's words by
 * scanning the table in order, and Describe copies them and fills their "{version}" blank.
 */
#include "service/texts.h"

#include <array>
#include <utility>

namespace tavrino::service {

namespace {

// The 27 entries name each Situation once; more entries than the size in the type would not
// compile.
constexpr std::array<std::pair<Situation, std::string_view>, 27> kTexts{{
    {Situation::kNoAddress, "请先在别的程序里复制一个视频网页的地址，再点一下上面的地址框。"},
    {Situation::kAddressTooLong, "这个地址太长了，请复制视频网页本身的地址。"},
    {Situation::kWorking, "正在解析视频……"},
    {Situation::kNoVideo, "这个网页上没有找到视频。"},
    {Situation::kSiteRefused, "网站拒绝了请求，暂时无法获取这个视频。"},
    {Situation::kNothingPlayable, "找到了视频，但它的格式在这里无法播放。"},
    {Situation::kExtractorMissing, "没有找到 yt-dlp，请先安装它。"},
    {Situation::kExtractorFailed, "yt-dlp 解析这个网页时出错了。"},
    {Situation::kExtractorTooOld,
     "yt-dlp 解析这个网页时出错了。它的版本（{version}）较旧，请换用最新版本再试。"},
    {Situation::kNetworkDown, "无法连接到这个网站，请检查网络。"},
    {Situation::kBusy, "同时解析的地址太多，这一个已经停下，请再试一次。"},
    {Situation::kMediaFailed, "视频无法播放。"},
    {Situation::kNotFound, "没有这个页面。"},
    {Situation::kPageTitle, "Tavrino 播放"},
    {Situation::kPlay, "播放"},
    {Situation::kPause, "暂停"},
    {Situation::kMute, "静音"},
    {Situation::kUnmute, "取消静音"},
    {Situation::kVolume, "音量"},
    {Situation::kSeek, "播放进度"},
    {Situation::kSpeed, "播放速度"},
    {Situation::kQuality, "清晰度"},
    {Situation::kSubtitles, "字幕"},
    {Situation::kSubtitlesOff, "关闭字幕"},
    {Situation::kChapters, "章节"},
    {Situation::kFullscreen, "全屏"},
    {Situation::kKeys,
     "空格 或 K　播放／暂停\n← →　后退／前进 5 秒\nJ L　后退／前进 10 秒\n↑ ↓　音量\n"
     "M　静音\nF　全屏（Esc 退出）\n0 到 9　跳到 0% 到 90%\n< >　减速／加速\n"
     "PgUp PgDn　上一章／下一章\n?　显示／隐藏快捷键"},
}};

}  // namespace

std::string_view Text(Situation situation) {
  for (const auto& [which, words] : kTexts) {
    if (which == situation) return words;
  }
  // A situation without an entry gets an empty view, which Describe turns into an empty string.
  return {};
}

std::string Describe(Situation situation, std::string_view version) {
  std::string words(Text(situation));
  constexpr std::string_view kBlank = "{version}";
  // Only the first "{version}" is replaced: kExtractorTooOld with "2023.03.04" gets that version
  // inside its brackets, and texts without the blank come back unchanged.
  if (const auto at = words.find(kBlank); at != words.npos)
    words.replace(at, kBlank.size(), version);
  return words;
}

}  // namespace tavrino::service
