/*
 * Holds the built-in help, FAQ and privacy texts in Japanese and English and hands them out as one
 * fixed table. Each text is a raw string with an HTML fragment in it, and seedPages() pairs it
 * with a folder, page name, language and title. The table is built on the first call and the same
 * object is returned after that, so callers share it read-only. Nothing here touches a database or
 * builds a full page; that is left to whoever reads the table.
 */
#include "SeedPages.h"

#include "HalvernStore.h"

namespace halvern {

namespace {

// The raw string runs up to the closing )HTML" marker, so quotes and line breaks go in as typed
// and the text begins with a line break. It is HTML already: a literal ampersand or less-than sign
// must be written as an entity by hand. The Japanese characters sit in a plain char string, so
// their bytes depend on this source staying in UTF-8.
const char* kHelpJa = R"HTML(
<h1>ヘルプ</h1>
<p>Tamble Reversi（タンブル・リバーシ）は、コンピューターと対戦するリバーシです。対局で自分の石が残ったマスが開き、その下に隠れた絵が少しずつ見えてきます。</p>

<h2>あそびかた</h2>
<ul>
  <li>あなたは白の石で、いつも先手です。相手の黒い石を白い石ではさむと、はさまれた石が白に変わります。</li>
  <li>石を置けるのは、相手の石を1つ以上はさめるマスだけです。置けるマスがないときは自動でパスになります。</li>
  <li>盤面が埋まるか、どちらも置けなくなったら対局終了です。石の多い方が勝ちです。</li>
</ul>

<h2>ステージと絵</h2>
<ul>
  <li>ステージは全部で16あり、それぞれに1枚の絵が隠れています。</li>
  <li>対局が終わったとき自分の石があるマスが「開いたマス」になります。開いたマスは二度と閉じません。</li>
  <li>64マスすべてが開くとステージクリアです。ステージ選択の画面から完成した絵を大きく見たり、シェアしたりできます。</li>
</ul>

<h2>設定</h2>
<ul>
  <li><strong>強さ</strong>：コンピューターの強さを3段階から選べます。</li>
  <li><strong>マスの記録</strong>：勝った対局だけを記録するか、すべての対局を記録するかを選べます。</li>
  <li><strong>置ける場所の表示</strong>：石を置けるマスに色をつけます。</li>
  <li><strong>開いたマスの表示</strong>：すでに開いたマスを盤面に色で示します。</li>
</ul>
<p>音楽はスタートメニューのサウンドボタンでオン・オフできます。対局中のメニューからは、記録を残さずに対局をやめられます。</p>

<h2>データについて</h2>
<p>ステージの記録と設定は端末の中だけに保存されます。アプリを削除すると記録も消えますのでご注意ください。</p>

<h2>お問い合わせ</h2>
<p>不具合やご意見は、タイトル画面の「お問い合わせ」からメールでお送りください。よくある質問は<a href="faq.php?Lang=Ja">こちら</a>です。</p>
)HTML";

// Carries the same sections and facts as kHelpJa: 16 stages, 64 squares, three strengths. The two
// strings have nothing to tie them together, so a change in the game's rules or settings has to be
// made in both.
const char* kHelpEn = R"HTML(
<h1>Help</h1>
<p>Tamble Reversi is a game of Reversi against the computer. Every square your stones hold at the end of a game opens up, and little by little the picture hidden under the board comes into view.</p>

<h2>How to play</h2>
<ul>
  <li>You play white and always move first. Trap black stones between your new stone and another white stone, in any straight line, and they turn white.</li>
  <li>You may only place a stone where it traps at least one black stone. When you have no such square, your turn is passed automatically.</li>
  <li>The game ends when the board is full or neither side can move. Whoever has more stones wins.</li>
</ul>

<h2>Stages and pictures</h2>
<ul>
  <li>There are 16 stages, each with its own picture.</li>
  <li>Squares that hold your stones when a game ends become opened squares. Opened squares never close again.</li>
  <li>When all 64 squares of a stage are open, the stage is complete: view the finished picture from the stage select and share it if you like.</li>
</ul>

<h2>Settings</h2>
<ul>
  <li><strong>Strength</strong>: choose one of three levels for the computer.</li>
  <li><strong>Recording</strong>: keep the squares of won games only, or of every finished game.</li>
  <li><strong>Show legal moves</strong>: tint the squares where you can place a stone.</li>
  <li><strong>Show opened squares</strong>: tint the squares of the stage you have already opened.</li>
</ul>
<p>The sound button on the start menu turns the music on and off. The in-game menu lets you give up a game without recording it.</p>

<h2>Your data</h2>
<p>Stage progress and settings are kept on your device only. Deleting the app deletes them too.</p>

<h2>Contact</h2>
<p>For problems or suggestions, use "Contact" on the title screen to send us an e-mail. See also the <a href="faq.php?Lang=En">FAQ</a>.</p>
)HTML";

// The first answer names a setting by its label in kHelpJa's settings list, so renaming it there
// means renaming it here too. The link back to help is relative, as is the link from help to this
// page, so the pair relies on both being filed under the same folder. The links spell the language
// Ja, while the table rows spell it ja.
const char* kFaqJa = R"HTML(
<h1>よくある質問</h1>
<dl>
  <dt>開いたマスが増えません。</dt>
  <dd>初期設定では、勝った対局のマスだけが記録されます。設定の「マスの記録」ですべての対局を記録するように変えられます。</dd>
  <dt>途中でやめた対局は記録されますか？</dt>
  <dd>対局中のメニューからやめた対局は記録されません。</dd>
  <dt>機種変更で記録を引き継げますか？</dt>
  <dd>記録は端末の中だけにあるため、引き継ぎには対応していません。</dd>
  <dt>「ネットワークに接続できません」と表示されます。</dt>
  <dd>起動時にお知らせとバージョンを確認しています。電波のよい場所で「再試行」を押してください。</dd>
  <dt>メンテナンスと表示されます。</dt>
  <dd>サーバーのメンテナンス中です。期間は公式アカウントでお知らせします。終了までしばらくお待ちください。</dd>
</dl>
<p><a href="help.php?Lang=Ja">ヘルプに戻る</a></p>
)HTML";

// Has the same five questions as kFaqJa in the same order, so the two can be compared side by
// side. The first answer states the default for Recording, which kHelpEn leaves out; if that
// default changes, this text and its Japanese twin need the edit.
const char* kFaqEn = R"HTML(
<h1>FAQ</h1>
<dl>
  <dt>My opened squares do not increase.</dt>
  <dd>By default only the squares of games you win are recorded. Change "Recording" in the settings to keep the squares of every finished game.</dd>
  <dt>Is a game I give up recorded?</dt>
  <dd>No. A game ended from the in-game menu is not recorded.</dd>
  <dt>Can I move my progress to a new phone?</dt>
  <dd>Progress is kept on your device only, so it cannot be moved.</dd>
  <dt>The app says it cannot connect to the server.</dt>
  <dd>At start-up the app checks for news and new versions. Move to a place with a better connection and tap "Retry".</dd>
  <dt>The app shows a maintenance notice.</dt>
  <dd>Our server is under maintenance. We announce the period on our official account; please try again later.</dd>
</dl>
<p><a href="help.php?Lang=En">Back to help</a></p>
)HTML";

// States what happens to start-up requests: the address serves to find the country or region, and
// just that result is kept. Code that stored more would make this text untrue, so the two must
// change together. It speaks for the studio's apps in general, not for one game.
const char* kPrivacyJa = R"HTML(
<h1>プライバシーポリシー</h1>
<p>Halvern（以下「当スタジオ」）は、当スタジオが提供するスマートフォン向けアプリ（以下「アプリ」）における利用者の情報の取り扱いについて、以下のとおり定めます。</p>

<h2>1. 取得する情報</h2>
<ul>
  <li><strong>起動時の確認</strong>：アプリは起動時に当スタジオのサーバーへ接続し、メンテナンス・最新バージョン・お知らせを確認します。このとき、アプリの名前、端末の種類（Android / iOS）、通信元のIPアドレスがサーバーに送られます。IPアドレスは国・地域の判定にのみ使い、判定結果以外は保存しません。</li>
  <li><strong>利用状況</strong>：アプリの起動回数や表示した画面などの利用状況を、アプリ内で作成したランダムな識別子とともに集計することがあります。この識別子から個人を特定することはできません。</li>
  <li><strong>広告</strong>：広告を表示するアプリでは、広告配信事業者が広告識別子を利用することがあります。iOSでは、トラッキングを許可した場合に限ります。</li>
</ul>

<h2>2. 取得しない情報</h2>
<p>氏名、メールアドレス、電話番号、位置情報、連絡先、写真などを、アプリが利用者の操作なしに取得することはありません。ゲームの記録と設定は端末の中にだけ保存されます。</p>

<h2>3. シェアとお問い合わせ</h2>
<p>シェア機能で送られる画像と文章は、利用者が選んだサービスにだけ渡されます。お問い合わせのメールでいただいた情報は、返信とアプリの改善のためにだけ使います。</p>

<h2>4. 第三者への提供</h2>
<p>法令に基づく場合を除き、利用者の同意なく情報を第三者に提供することはありません。</p>

<h2>5. 改定</h2>
<p>このポリシーは必要に応じて改定し、このページでお知らせします。</p>

<h2>6. お問い合わせ窓口</h2>
<p>このポリシーについてのご質問は、各アプリのタイトル画面の「お問い合わせ」からお送りください。</p>
<p class="date">2026年12月 制定</p>
)HTML";

// Keeps the six numbered headings of kPrivacyJa in the same order, so a clause can be matched by
// its number. The closing date line is plain text that nothing computes, so a revision has to edit
// it in both languages.
const char* kPrivacyEn = R"HTML(
<h1>Privacy Policy</h1>
<p>This policy explains how Halvern ("we", "our studio") handles information in the smartphone apps we publish ("the apps").</p>

<h2>1. Information we receive</h2>
<ul>
  <li><strong>Start-up checks</strong>: when an app starts, it contacts our server to check for maintenance, new versions and news. The request carries the app's name, the kind of device (Android or iOS) and your network (IP) address. We use the address only to tell which country or region you are in and keep nothing but that result.</li>
  <li><strong>Usage</strong>: we may count how often the app is started and which screens are shown, together with a random identifier the app makes on your device. The identifier does not tell us who you are.</li>
  <li><strong>Advertising</strong>: in apps that show ads, the ad networks may use your device's advertising identifier. On iOS they do so only if you allow tracking.</li>
</ul>

<h2>2. Information we do not collect</h2>
<p>The apps do not collect your name, e-mail address, phone number, location, contacts or photos without your action. Game progress and settings stay on your device.</p>

<h2>3. Sharing and contacting us</h2>
<p>A picture and message you share go only to the service you choose. What you write to us by e-mail is used only to answer you and to improve the apps.</p>

<h2>4. Third parties</h2>
<p>We do not pass your information to third parties without your consent, except where the law requires it.</p>

<h2>5. Changes</h2>
<p>We may update this policy and will announce changes on this page.</p>

<h2>6. Contact</h2>
<p>For questions about this policy, use "Contact" on the title screen of any of our apps.</p>
<p class="date">Established December 2026</p>
)HTML";

}  // namespace

// Returns a reference to the table itself, which lives until static objects are destroyed at exit.
// The texts it points to are string literals, so a caller has nothing to free.
const std::vector<SeedPage>& seedPages() {
    // A function-local static is built once, even when several threads make the first call
    // together. The five members are all const char*, so the compiler does not check the order
    // folder, name, lang, title, body: swapping title and body would still build. Each page takes
    // two rows with the same folder and name, told apart by lang.
    static const std::vector<SeedPage> pages = {
        {kSeedFolder, "help", "ja", "ヘルプ", kHelpJa},
        {kSeedFolder, "help", "en", "HELP", kHelpEn},
        {kSeedFolder, "faq", "ja", "よくある質問", kFaqJa},
        {kSeedFolder, "faq", "en", "FAQ", kFaqEn},
        {kPrivacyFolder, kPrivacyPage, "ja", "プライバシーポリシー", kPrivacyJa},
        {kPrivacyFolder, kPrivacyPage, "en", "PRIVACY POLICY", kPrivacyEn},
    };
    return pages;
}

}  // namespace halvern
