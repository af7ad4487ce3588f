<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa">
<context>
    <name>AboutPage</name>
    <message>
        <source>&lt;p dir=&quot;rtl&quot; align=&quot;right&quot;&gt;وارناک پوشه‌های بازی‌های پلی‌استیشن ۴ و ۵ شما را بررسی می‌کند، شناسه و نسخه هر بازی را از نام فایل بسته آن به دست می‌آورد و آن را با آخرین وصله منتشر شده در سایت‌های فهرست وصله‌ها مقایسه می‌کند.&lt;/p&gt;&lt;p dir=&quot;rtl&quot; align=&quot;right&quot;&gt;بازی‌های به‌روز، بازی‌هایی که وصله جدید دارند و بازی‌هایی که پیدا نشدند هر کدام با نشان خود در فهرست دیده می‌شوند. با کلیک راست روی هر پوشه و انتخاب «Check Update (Brastel)» می‌توانید همان پوشه را به تنهایی بررسی کنید.&lt;/p&gt;</source>
        <translation>&lt;p dir=&quot;rtl&quot; align=&quot;right&quot;&gt;وارناک پوشه‌های بازی‌های پلی‌استیشن ۴ و ۵ شما را بررسی می‌کند، شناسه و نسخه هر بازی را از نام فایل بسته آن به دست می‌آورد و آن را با آخرین وصله منتشر شده در سایت‌های فهرست وصله‌ها مقایسه می‌کند.&lt;/p&gt;&lt;p dir=&quot;rtl&quot; align=&quot;right&quot;&gt;بازی‌های به‌روز، بازی‌هایی که وصله جدید دارند و بازی‌هایی که پیدا نشدند هر کدام با نشان خود در فهرست دیده می‌شوند. با کلیک راست روی هر پوشه و انتخاب «Check Update (Brastel)» می‌توانید همان پوشه را به تنهایی بررسی کنید.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>معرفی محصولات</source>
        <translation>معرفی محصولات</translation>
    </message>
    <message>
        <source>درج آگهی در نرم افزار</source>
        <translation>درج آگهی در نرم افزار</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>بازگشت</translation>
    </message>
    <message>
        <source>Get New Version</source>
        <translation>دریافت نسخه جدید</translation>
    </message>
    <message>
        <source>V: </source>
        <translation>نسخه </translation>
    </message>
</context>
<context>
    <name>AdvertisementStore</name>
    <message>
        <source>لطفا نرم افزار را مجددا اجرا کنید</source>
        <translation>لطفا نرم افزار را مجددا اجرا کنید</translation>
    </message>
</context>
<context>
    <name>ConnectionLamp</name>
    <message>
        <source>Connection</source>
        <translation>اتصال به سرور</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>سرور در دسترس است</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>سرور در دسترس نیست</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>در حال اتصال…</translation>
    </message>
</context>
<context>
    <name>FolderWalk</name>
    <message>
        <source>Cannot read the folder %1: %2</source>
        <translation>پوشه %1 خوانده نشد: %2</translation>
    </message>
</context>
<context>
    <name>GameCacheNotifier</name>
    <message>
        <source>لطفا نرم افزار را مجددا اجرا کنید</source>
        <translation>لطفا نرم افزار را مجددا اجرا کنید</translation>
    </message>
</context>
<context>
    <name>GameContextMenu</name>
    <message>
        <source>Copy title ID</source>
        <translation>کپی شناسه بازی</translation>
    </message>
    <message>
        <source>Copy title</source>
        <translation>کپی نام بازی</translation>
    </message>
    <message>
        <source>Check this title now</source>
        <translation>همین حالا این بازی را بررسی کن</translation>
    </message>
    <message>
        <source>Copy selected rows as text</source>
        <translation>کپی ردیف‌های انتخاب‌شده به صورت متن</translation>
    </message>
    <message>
        <source>Check these titles now</source>
        <translation>همین حالا این بازی‌ها را بررسی کن</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>باز کردن پوشه</translation>
    </message>
    <message>
        <source>Open catalogue page</source>
        <translation>باز کردن صفحه بازی در فهرست</translation>
    </message>
</context>
<context>
    <name>GameExport</name>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>فایل‌های CSV (*.csv)</translation>
    </message>
    <message>
        <source>Could not save %1: %2</source>
        <translation>ذخیره %1 ممکن نشد: %2</translation>
    </message>
    <message>
        <source>no games</source>
        <translation>بازی‌ای نیست</translation>
    </message>
    <message numerus="yes">
        <source>Saved %Ln game(s) to %1</source>
        <translation>
            <numerusform>%Ln بازی در %1 ذخیره شد</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GameFilterBar</name>
    <message>
        <source>All</source>
        <translation>همه</translation>
    </message>
    <message>
        <source>Is Update</source>
        <translation>به‌روز</translation>
    </message>
    <message>
        <source>No Update</source>
        <translation>وصله جدید دارد</translation>
    </message>
    <message>
        <source>Not Found</source>
        <translation>در فهرست نیست</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>بررسی نشد</translation>
    </message>
    <message>
        <source>Filter :  </source>
        <translation>نمایش:</translation>
    </message>
    <message>
        <source>Search title or title ID</source>
        <translation>جست‌وجوی نام یا شناسه بازی</translation>
    </message>
    <message>
        <source>Search title or title ID (Ctrl+F); Esc clears</source>
        <translation>جست‌وجوی نام یا شناسه بازی (Ctrl+F)؛ Esc پاک می‌کند</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>خروجی…</translation>
    </message>
    <message>
        <source>Save the games shown to a CSV file</source>
        <translation>ذخیره بازی‌های نمایش‌داده‌شده در فایل CSV</translation>
    </message>
    <message>
        <source>Game List</source>
        <translation>نمای جدول</translation>
    </message>
    <message>
        <source>With findings</source>
        <translation>دارای یافته</translation>
    </message>
</context>
<context>
    <name>GameInfoView</name>
    <message>
        <source>Title ID:</source>
        <translation>شناسه بازی:</translation>
    </message>
    <message>
        <source>Region :</source>
        <translation>منطقه:</translation>
    </message>
    <message>
        <source>Local Version :</source>
        <translation>نسخه من:</translation>
    </message>
    <message>
        <source>Last Version :</source>
        <translation>آخرین نسخه:</translation>
    </message>
    <message>
        <source>Local Path :</source>
        <translation>محل فایل:</translation>
    </message>
    <message>
        <source>File</source>
        <translation>فایل</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>نوع</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>نسخه</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>حجم</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>یافته‌ها</translation>
    </message>
    <message>
        <source>game</source>
        <translation>بازی</translation>
    </message>
    <message>
        <source>patch</source>
        <translation>وصله</translation>
    </message>
    <message>
        <source>dlc</source>
        <translation>افزونه</translation>
    </message>
    <message>
        <source>other</source>
        <translation>دیگر</translation>
    </message>
    <message>
        <source>part</source>
        <translation>تکه</translation>
    </message>
    <message>
        <source>duplicate</source>
        <translation>تکراری</translation>
    </message>
    <message>
        <source>superseded</source>
        <translation>قدیمی‌تر</translation>
    </message>
    <message>
        <source>no game</source>
        <translation>بدون بازی</translation>
    </message>
    <message>
        <source>incomplete</source>
        <translation>ناقص</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>ناخوانا</translation>
    </message>
</context>
<context>
    <name>GameLibrary</name>
    <message>
        <source>This folder was not found</source>
        <translation>این پوشه پیدا نشد</translation>
    </message>
    <message>
        <source>Checked %1 of %2 titles</source>
        <translation>%1 از %2 بازی بررسی شد</translation>
    </message>
    <message>
        <source>Checking for updates %1 of %2</source>
        <translation>بررسی به‌روزرسانی %1 از %2</translation>
    </message>
    <message>
        <source>لطفا وارد تنظیمات شوید و مسیر ریشه پوشه های بازی ها را ثبت نمایید</source>
        <translation>لطفا وارد تنظیمات شوید و مسیر ریشه پوشه های بازی ها را ثبت نمایید</translation>
    </message>
    <message>
        <source>Stopped: checked %1 of %2 titles</source>
        <translation>متوقف شد: %1 از %2 بازی بررسی شد</translation>
    </message>
    <message numerus="yes">
        <source>Checked %1 of %2 titles, %Ln could not be checked</source>
        <translation>
            <numerusform>%1 از %2 بازی بررسی شد، %Ln بازی بررسی نشد</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GameListFooter</name>
    <message>
        <source>Number of games</source>
        <translation>تعداد بازی‌ها</translation>
    </message>
    <message>
        <source>Duplicate packages and patches below a newer one on disk. Varnock never deletes a file.</source>
        <translation>بسته‌های تکراری و وصله‌هایی که نسخهٔ تازه‌ترشان روی دیسک هست. وارنوک هیچ فایلی را پاک نمی‌کند.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) not recognised</source>
        <translation>
            <numerusform>%Ln فایل شناخته نشد</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %Ln more</source>
        <translation>
            <numerusform>… و %Ln فایل دیگر</numerusform>
        </translation>
    </message>
    <message>
        <source>No PS4/PS5 title ID (CUSA or PPSA and five digits) in the names of:</source>
        <translation>نام این فایل‌ها شناسه بازی PS4/PS5 (CUSA یا PPSA و پنج رقم) ندارد:</translation>
    </message>
    <message numerus="yes">
        <source>%Ln older copies, %1</source>
        <translation>
            <numerusform>%Ln نسخهٔ قدیمی‌تر، %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Clean up…</source>
        <translation>پاک‌سازی…</translation>
    </message>
    <message>
        <source>Move the older copies to the trash, with a preview and an undo</source>
        <translation>انتقال نسخه‌های قدیمی‌تر به سطل زباله، با پیش‌نمایش و امکان بازگردانی</translation>
    </message>
</context>
<context>
    <name>GameSidePanel</name>
    <message>
        <source>Title ID:</source>
        <translation>شناسه بازی:</translation>
    </message>
    <message>
        <source>Region :</source>
        <translation>منطقه:</translation>
    </message>
</context>
<context>
    <name>GameState</name>
    <message>
        <source>Update</source>
        <translation>به‌روز</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>به‌روز</translation>
    </message>
    <message>
        <source>No Update</source>
        <translation>وصله جدید دارد</translation>
    </message>
    <message>
        <source>A newer version is available</source>
        <translation>وصله جدید دارد: نسخه تازه‌تری منتشر شده است</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>بررسی نشد</translation>
    </message>
    <message>
        <source>Could not be checked: the catalogue did not answer. Try again.</source>
        <translation>بررسی نشد: فهرست وصله‌ها پاسخ نداد. دوباره امتحان کنید.</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>در حال بررسی</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>در حال بررسی به‌روزرسانی</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>در فهرست نیست</translation>
    </message>
    <message>
        <source>Not in the catalogue</source>
        <translation>در فهرست نیست: فهرست وصله‌ها این بازی را نمی‌شناسد</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>در حال بررسی</translation>
    </message>
    <message>
        <source>Looking it up</source>
        <translation>در حال بررسی: جست‌وجوی بازی</translation>
    </message>
</context>
<context>
    <name>GameTableModel</name>
    <message>
        <source>Its package could not be read: what is shown comes from its file name</source>
        <translation>بستهٔ آن خوانده نشد: آنچه نشان داده می‌شود از نام فایل آن است</translation>
    </message>
    <message>
        <source>Its package is incomplete: a part is missing or short</source>
        <translation>بستهٔ آن ناقص است: بخشی از آن نیست یا کوتاه است</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>شناسه</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>منطقه</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>نام بازی</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>دسته</translation>
    </message>
    <message>
        <source>My Version</source>
        <translation>نسخه من</translation>
    </message>
    <message>
        <source>Last Version</source>
        <translation>آخرین نسخه</translation>
    </message>
    <message>
        <source>State</source>
        <translation>وضعیت</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>باز کردن صفحه بازی در فهرست</translation>
    </message>
</context>
<context>
    <name>GamesPage</name>
    <message>
        <source>Find Game</source>
        <translation>جست‌وجو و بررسی</translation>
    </message>
    <message>
        <source>Check Update</source>
        <translation>بررسی به‌روزرسانی</translation>
    </message>
    <message>
        <source>Game Info</source>
        <translation>اطلاعات بازی</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>بازگشت</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>توقف</translation>
    </message>
    <message>
        <source>Stop checking (Esc): titles not checked yet are marked so</source>
        <translation>توقف بررسی (Esc): بازی‌هایی که هنوز بررسی نشده‌اند همین‌طور علامت می‌خورند</translation>
    </message>
    <message>
        <source>Loading games, Please wait</source>
        <translation>در حال بارگذاری بازی‌ها، لطفا صبر کنید</translation>
    </message>
    <message>
        <source>No games match</source>
        <translation>هیچ بازی‌ای با جست‌وجو یا فیلتر جور نیست</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>تغییر نام…</translation>
    </message>
    <message>
        <source>Name the package files from their headers, with a preview and an undo</source>
        <translation>نام‌گذاری فایل‌های بسته از روی سرآیندشان، با پیش‌نمایش و امکان بازگردانی</translation>
    </message>
    <message>
        <source>Clean up…</source>
        <translation>پاک‌سازی…</translation>
    </message>
    <message>
        <source>Move this title&apos;s older copies to the trash, with a preview and an undo</source>
        <translation>انتقال نسخه‌های قدیمی‌تر این بازی به سطل زباله، با پیش‌نمایش و امکان بازگردانی</translation>
    </message>
</context>
<context>
    <name>InstallResult</name>
    <message>
        <source>برنامه در حال اجرا بسته نشد، پس هیچ فایلی تغییر نکرد.</source>
        <translation>برنامه در حال اجرا بسته نشد، پس هیچ فایلی تغییر نکرد.</translation>
    </message>
    <message>
        <source>پوشه پشتیبان ساخته نشد.</source>
        <translation>پوشه پشتیبان ساخته نشد.</translation>
    </message>
    <message>
        <source>از فایل %1 نسخه پشتیبان گرفته نشد.</source>
        <translation>از فایل %1 نسخه پشتیبان گرفته نشد.</translation>
    </message>
    <message>
        <source>فایل %1 جایگزین نشد؛ شاید فقط خواندنی باشد یا برنامه دیگری از آن استفاده کند.</source>
        <translation>فایل %1 جایگزین نشد؛ شاید فقط خواندنی باشد یا برنامه دیگری از آن استفاده کند.</translation>
    </message>
    <message>
        <source>اجازه نوشتن در پوشه برنامه داده نشد.</source>
        <translation>اجازه نوشتن در پوشه برنامه داده نشد.</translation>
    </message>
    <message>
        <source>فایل %1 به حالت قبل برنگشت؛ لطفا برنامه را دوباره نصب کنید.</source>
        <translation>فایل %1 به حالت قبل برنگشت؛ لطفا برنامه را دوباره نصب کنید.</translation>
    </message>
    <message>
        <source>نصب کننده کار خود را کامل نکرد.</source>
        <translation>نصب کننده کار خود را کامل نکرد.</translation>
    </message>
    <message>
        <source>بروزرسانی نصب نشد.</source>
        <translation>بروزرسانی نصب نشد.</translation>
    </message>
    <message>
        <source>بروزرسانی به نسخه %1 نصب نشد.</source>
        <translation>بروزرسانی به نسخه %1 نصب نشد.</translation>
    </message>
    <message>
        <source>نسخه قبلی بدون تغییر باقی ماند.</source>
        <translation>نسخه قبلی بدون تغییر باقی ماند.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted after its last file was in place. Version %1 is installed; the files the update left behind were removed.</source>
        <translation>بروزرسانی به نسخه %1 پس از جایگزینی آخرین فایل قطع شد. نسخه %1 نصب است و فایل‌هایی که بروزرسانی بر جا گذاشته بود پاک شدند.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted. Its remaining files were put in place now, so version %1 is installed whole.</source>
        <translation>بروزرسانی به نسخه %1 نیمه‌کاره قطع شد. فایل‌های باقی‌مانده اکنون جایگزین شدند و نسخه %1 به طور کامل نصب است.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted and could not be finished. The files it had replaced were put back, so the previous version is whole again; you can try the update again.</source>
        <translation>بروزرسانی به نسخه %1 نیمه‌کاره قطع شد و کامل نشد. فایل‌هایی که جایگزین کرده بود به حالت قبل برگشتند و نسخه قبلی سالم است؛ می‌توانید دوباره بروزرسانی کنید.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted before it replaced any file. The previous version is unchanged; you can try the update again.</source>
        <translation>بروزرسانی به نسخه %1 پیش از جایگزینی هیچ فایلی قطع شد. نسخه قبلی بدون تغییر باقی ماند؛ می‌توانید دوباره بروزرسانی کنید.</translation>
    </message>
    <message>
        <source>An update was interrupted and its record could not be read, so it could not be checked. If the program misbehaves, please install it again.</source>
        <translation>یک بروزرسانی نیمه‌کاره قطع شد و گزارش آن خوانده نشد، پس بررسی نشد. اگر برنامه درست کار نمی‌کند، لطفا آن را دوباره نصب کنید.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted and the file %2 could not be put back. Please install the program again.</source>
        <translation>بروزرسانی به نسخه %1 نیمه‌کاره قطع شد و فایل %2 به حالت قبل برنگشت. لطفا برنامه را دوباره نصب کنید.</translation>
    </message>
    <message>
        <source>The downloaded file %1 is kept, so the next try installs it without downloading it again.</source>
        <translation>فایل دریافت شده %1 نگه داشته شد تا تلاش بعدی بدون دریافت دوباره آن را نصب کند.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted, and the program&apos;s folder can only be repaired with an administrator&apos;s rights. Start the program once with &quot;Run as administrator&quot; so that it can finish or undo the update.</source>
        <translation>بروزرسانی به نسخه %1 نیمه‌کاره قطع شد و پوشه برنامه فقط با اجازه مدیر سیستم درست می‌شود. برنامه را یک بار با «Run as administrator» اجرا کنید تا بروزرسانی را کامل یا به حالت قبل برگرداند.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted, and the program cannot write its folder now to finish or undo it. Make the folder writable (or start the program as its owner) and start it again.</source>
        <translation>بروزرسانی به نسخه %1 نیمه‌کاره قطع شد و برنامه اکنون نمی‌تواند در پوشه خود بنویسد تا آن را کامل یا به حالت قبل برگرداند. اجازه نوشتن در پوشه را بدهید (یا برنامه را با کاربر صاحب آن اجرا کنید) و دوباره آن را اجرا کنید.</translation>
    </message>
</context>
<context>
    <name>LibraryFiles</name>
    <message>
        <source>This folder was not found: %1</source>
        <translation>این پوشه پیدا نشد: %1</translation>
    </message>
</context>
<context>
    <name>LinkPage</name>
    <message>
        <source>Pack Link Generator</source>
        <translation>ساخت لینک بسته‌ها</translation>
    </message>
    <message>
        <source>Link Download : </source>
        <translation>لینک دانلود:</translation>
    </message>
    <message>
        <source>Paste the link from the clipboard</source>
        <translation>چسباندن لینک از کلیپ‌بورد</translation>
    </message>
    <message>
        <source>Count Pack:</source>
        <translation>تعداد بخش‌ها:</translation>
    </message>
    <message>
        <source>The number of links to list when the part sizes cannot be learned</source>
        <translation>تعداد لینک‌هایی که فهرست می‌شود وقتی حجم بخش‌ها معلوم نیست</translation>
    </message>
    <message>
        <source>تبدیل</source>
        <translation>تبدیل</translation>
    </message>
    <message>
        <source>Copy all links</source>
        <translation>کپی همه لینک‌ها</translation>
    </message>
    <message>
        <source>Only http and https links can be checked.</source>
        <translation>فقط لینک‌های http و https بررسی می‌شوند.</translation>
    </message>
    <message>
        <source>Asking the server for the link&apos;s size …</source>
        <translation>در حال پرسیدن حجم لینک از سرور …</translation>
    </message>
    <message>
        <source>Asking the server for part %1 …</source>
        <translation>در حال پرسیدن بخش %1 از سرور …</translation>
    </message>
    <message>
        <source>The server announced no size for this link.</source>
        <translation>سرور حجمی برای این لینک اعلام نکرد.</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>متوقف شد</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>بازگشت</translation>
    </message>
    <message numerus="yes">
        <source>%Ln link(s)</source>
        <translation>
            <numerusform>%Ln لینک</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Please Run Application As Administrator</source>
        <translation>لطفا برنامه را با دسترسی مدیر اجرا کنید.</translation>
    </message>
    <message>
        <source>Key not found! Created now.</source>
        <translation>گزینه منوی پوشه‌ها نبود؛ اکنون اضافه شد.</translation>
    </message>
</context>
<context>
    <name>MarkerWriter</name>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation>فایل %1 نوشته نشد: %2</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>OK</source>
        <translation>تایید</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>بله</translation>
    </message>
    <message>
        <source>No</source>
        <translation>خیر</translation>
    </message>
</context>
<context>
    <name>NamePattern</name>
    <message>
        <source>Unknown field {%1}</source>
        <translation>فیلد ناشناخته {%1}</translation>
    </message>
    <message>
        <source>A brace is not closed</source>
        <translation>یک آکولاد بسته نشده است</translation>
    </message>
    <message>
        <source>The pattern has no field</source>
        <translation>الگو هیچ فیلدی ندارد</translation>
    </message>
</context>
<context>
    <name>SaveFailures</name>
    <message>
        <source>Could not save %1: %2</source>
        <translation>ذخیرهٔ %1 ممکن نشد: %2</translation>
    </message>
    <message>
        <source>The data folder %1 cannot be written: the check goes on, but its markers, covers and caches are not saved.</source>
        <translation>در پوشهٔ داده‌ها (%1) نمی‌توان نوشت: بررسی ادامه می‌یابد، اما نشانه‌ها، کاورها و حافظهٔ موقت آن ذخیره نمی‌شوند.</translation>
    </message>
</context>
<context>
    <name>SettingKeys</name>
    <message>
        <source>Category %1</source>
        <translation>دسته %1</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>The settings file %1 was damaged; its last good copy is used.</source>
        <translation>فایل تنظیمات %1 آسیب دیده بود؛ آخرین نسخهٔ سالم آن به کار رفت.</translation>
    </message>
</context>
<context>
    <name>SystemReason</name>
    <message>
        <source>the disk could not be written (%1)</source>
        <translation>روی دیسک نوشته نشد (%1)</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>پوشه وجود ندارد</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>اجازه دسترسی داده نشد</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>دیسک پر است</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>دیسک فقط خواندنی است</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>نام بیش از حد بلند است</translation>
    </message>
    <message>
        <source>the disk could not be read (%1)</source>
        <translation>دیسک خوانده نشد (%1)</translation>
    </message>
</context>
<context>
    <name>TfmMain</name>
    <message>
        <source>Version: </source>
        <translation>نسخه </translation>
    </message>
    <message>
        <source>Games</source>
        <translation>بازی‌ها</translation>
    </message>
    <message>
        <source>Link Generator</source>
        <translation>لینک بسته‌ها</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>تنظیمات</translation>
    </message>
    <message>
        <source>About</source>
        <translation>درباره</translation>
    </message>
    <message>
        <source>Keep your PS4 and PS5 library up to date</source>
        <translation>کتابخانه PS4 و PS5 خود را به‌روز نگه دارید</translation>
    </message>
</context>
<context>
    <name>TfmSplash</name>
    <message>
        <source>نسخه </source>
        <translation>نسخه </translation>
    </message>
</context>
<context>
    <name>TfmUpdate</name>
    <message>
        <source>نسخه ای که از آن استفاده می کنید بروز می باشد</source>
        <translation>نسخه ای که از آن استفاده می کنید بروز می باشد</translation>
    </message>
    <message>
        <source>بروز رسانی</source>
        <translation>بروز رسانی</translation>
    </message>
    <message>
        <source>خروج</source>
        <translation>خروج</translation>
    </message>
    <message>
        <source>نسخه بروز رسانی</source>
        <translation>نسخه بروز رسانی</translation>
    </message>
    <message>
        <source>نسخه جاری :</source>
        <translation>نسخه جاری :</translation>
    </message>
    <message>
        <source>نسخه جدید :</source>
        <translation>نسخه جدید :</translation>
    </message>
    <message>
        <source>اطلاعات فایل</source>
        <translation>اطلاعات فایل</translation>
    </message>
    <message>
        <source>نام فایل :</source>
        <translation>نام فایل :</translation>
    </message>
    <message>
        <source>حجم فایل :</source>
        <translation>حجم فایل :</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>خطا</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>پیام</translation>
    </message>
    <message>
        <source>نسخه %1 منتشر شده است. این برنامه با مدیر بسته های سیستم نصب شده است و نسخه جدید هم با همان نصب می شود. صفحه دریافت نسخه جدید باز می شود.</source>
        <translation>نسخه %1 منتشر شده است. این برنامه با مدیر بسته های سیستم نصب شده است و نسخه جدید هم با همان نصب می شود. صفحه دریافت نسخه جدید باز می شود.</translation>
    </message>
    <message>
        <source>تلاش دوباره</source>
        <translation>تلاش دوباره</translation>
    </message>
</context>
<context>
    <name>TfmWaiting</name>
    <message>
        <source>در حال اتصال به سرور .....</source>
        <translation>در حال اتصال به سرور .....</translation>
    </message>
</context>
<context>
    <name>TfrmLinkDownload</name>
    <message>
        <source>The server did not answer</source>
        <translation>سرور پاسخی نداد</translation>
    </message>
    <message>
        <source>The server answered %1: there is no such part</source>
        <translation>سرور با %1 پاسخ داد: چنین بخشی وجود ندارد</translation>
    </message>
    <message>
        <source>The server answered %1</source>
        <translation>سرور با %1 پاسخ داد</translation>
    </message>
    <message>
        <source>The server announced this part&apos;s size</source>
        <translation>سرور حجم این بخش را اعلام کرد</translation>
    </message>
    <message>
        <source>Link Pack (%1)</source>
        <translation>بخش %1</translation>
    </message>
    <message>
        <source>   Size File :</source>
        <translation>حجم:</translation>
    </message>
    <message>
        <source>Copy this link</source>
        <translation>کپی این لینک</translation>
    </message>
</context>
<context>
    <name>TfrmSetting</name>
    <message>
        <source>Settings</source>
        <translation>تنظیمات</translation>
    </message>
    <message>
        <source>Path Game</source>
        <translation>پوشه‌های بازی</translation>
    </message>
    <message>
        <source> Path Folder %1 :</source>
        <translation>پوشه %1:</translation>
    </message>
    <message>
        <source>Choose a folder with the … button</source>
        <translation>با دکمه … یک پوشه انتخاب کنید</translation>
    </message>
    <message>
        <source>Choose the folder</source>
        <translation>انتخاب پوشه</translation>
    </message>
    <message>
        <source>     Category : </source>
        <translation>دسته:</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>ظاهر</translation>
    </message>
    <message>
        <source>Theme:  </source>
        <translation>پوسته:</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>روشن</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>تیره</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>اعمال</translation>
    </message>
    <message>
        <source>Language:  </source>
        <translation>زبان:</translation>
    </message>
    <message>
        <source>System</source>
        <translation>زبان سیستم</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>ذخیره</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Varnock uses the new language from its next start.</source>
        <translation>وارناک از اجرای بعدی با زبان تازه نمایش داده می‌شود.</translation>
    </message>
    <message>
        <source>Style &apos;%1&apos; not found.</source>
        <translation>پوسته «%1» پیدا نشد.</translation>
    </message>
    <message>
        <source>The folders could not be saved: setting.ini cannot be written.</source>
        <translation>پوشه‌ها ذخیره نشدند: نوشتن در setting.ini ممکن نیست.</translation>
    </message>
</context>
<context>
    <name>TidyPage</name>
    <message>
        <source>Into a folder per title:</source>
        <translation>در پوشه‌ای برای هر بازی:</translation>
    </message>
    <message>
        <source>Fields: %1</source>
        <translation>فیلدها: %1</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>نام:</translation>
    </message>
    <message>
        <source>Put them into a .varnock-trash folder on their own disk (for disks without a trash)</source>
        <translation>انتقال به پوشهٔ ‎.varnock-trash روی همان دیسک (برای دیسک‌های بدون سطل زباله)</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>اجرا</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>توقف</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>بازگردانی</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>بازگشت</translation>
    </message>
    <message>
        <source>Clean up: older copies to the trash</source>
        <translation>پاک‌سازی: نسخه‌های قدیمی‌تر به سطل زباله</translation>
    </message>
    <message>
        <source>Clean up %1: older copies to the trash</source>
        <translation>پاک‌سازی %1: نسخه‌های قدیمی‌تر به سطل زباله</translation>
    </message>
    <message>
        <source>File</source>
        <translation>فایل</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>حجم</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>دلیل</translation>
    </message>
    <message>
        <source>Rename: names from the package headers</source>
        <translation>تغییر نام: نام‌ها از سرآیند بسته‌ها</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>نام جدید</translation>
    </message>
    <message numerus="yes">
        <source>Left out: %Ln file(s)</source>
        <translation>
            <numerusform>کنار گذاشته‌شده: %Ln فایل</numerusform>
        </translation>
    </message>
    <message>
        <source>No older copies to move: every package on disk is the newest of its title or the only sound copy.</source>
        <translation>نسخهٔ قدیمی‌تری برای انتقال نیست: هر بسته روی دیسک جدیدترین بستهٔ بازی خود یا تنها نسخهٔ سالم آن است.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) to the trash, %1 to free.</source>
        <translation>
            <numerusform>%Ln فایل به سطل زباله، %1 فضا آزاد می‌شود.</numerusform>
        </translation>
    </message>
    <message>
        <source>Every package already has this name.</source>
        <translation>همهٔ بسته‌ها از قبل همین نام را دارند.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) to rename.</source>
        <translation>
            <numerusform>%Ln فایل برای تغییر نام.</numerusform>
        </translation>
    </message>
    <message>
        <source>Wait until the scan has ended.</source>
        <translation>صبر کنید تا جست‌وجو تمام شود.</translation>
    </message>
    <message>
        <source>Moving older copies to the trash…</source>
        <translation>در حال انتقال نسخه‌های قدیمی‌تر به سطل زباله…</translation>
    </message>
    <message>
        <source>Renaming…</source>
        <translation>در حال تغییر نام…</translation>
    </message>
    <message>
        <source>Putting the files back…</source>
        <translation>در حال بازگرداندن فایل‌ها…</translation>
    </message>
    <message>
        <source>Back in place</source>
        <translation>به جای خود بازگشت</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>انجام شد</translation>
    </message>
    <message>
        <source>Not moved</source>
        <translation>منتقل نشد</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) put back where they were.</source>
        <translation>
            <numerusform>%Ln فایل به جای قبلی خود بازگشت.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) moved to the trash, %1 freed.</source>
        <translation>
            <numerusform>%Ln فایل به سطل زباله رفت، %1 فضا آزاد شد.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) renamed.</source>
        <translation>
            <numerusform>نام %Ln فایل تغییر کرد.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) not moved: see why in the list.</source>
        <translation>
            <numerusform>%Ln فایل منتقل نشد: دلیل آن را در فهرست ببینید.</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped: the files not moved stay where they are.</source>
        <translation>متوقف شد: فایل‌هایی که منتقل نشده‌اند سر جای خود می‌مانند.</translation>
    </message>
    <message>
        <source>A rename</source>
        <translation>یک تغییر نام</translation>
    </message>
    <message>
        <source>A clean-up</source>
        <translation>یک پاک‌سازی</translation>
    </message>
    <message>
        <source>%1 was cut short before it ended. Finish it now?

Yes moves the files that were left, No puts every file back where it was, Cancel asks again at the next start.</source>
        <translation>%1 پیش از پایان متوقف شد. اکنون تمامش کنیم؟

«بله» فایل‌های باقی‌مانده را منتقل می‌کند، «خیر» همهٔ فایل‌ها را به جای قبلی برمی‌گرداند، «لغو» در اجرای بعدی دوباره می‌پرسد.</translation>
    </message>
    <message>
        <source>Finishing what was cut short</source>
        <translation>تمام کردن کار نیمه‌تمام</translation>
    </message>
    <message>
        <source>Undoing what was cut short</source>
        <translation>بازگرداندن کار نیمه‌تمام</translation>
    </message>
    <message>
        <source>Moving the files that were left…</source>
        <translation>در حال انتقال فایل‌های باقی‌مانده…</translation>
    </message>
    <message>
        <source>Keep this copy instead</source>
        <translation>این نسخه بماند</translation>
    </message>
    <message>
        <source>The chosen copy stays where it is and the copy that would have stayed goes to the trash</source>
        <translation>نسخهٔ انتخاب‌شده سر جایش می‌ماند و نسخه‌ای که قرار بود بماند به سطل زباله می‌رود</translation>
    </message>
</context>
<context>
    <name>TidyPlanner</name>
    <message>
        <source>The file is no longer there</source>
        <translation>فایل دیگر آنجا نیست</translation>
    </message>
    <message>
        <source>Superseded by version %1</source>
        <translation>نسخهٔ %1 جایگزین آن شده است</translation>
    </message>
    <message>
        <source>A copy of %1</source>
        <translation>نسخهٔ تکراری ‎%1‎</translation>
    </message>
    <message>
        <source>No title is known for this package</source>
        <translation>نام بازی این بسته معلوم نیست</translation>
    </message>
    <message>
        <source>The folder pattern gives no name</source>
        <translation>الگوی پوشه نامی نمی‌سازد</translation>
    </message>
    <message>
        <source>The pattern gives no name</source>
        <translation>الگو نامی نمی‌سازد</translation>
    </message>
    <message>
        <source>A file named %1 is already there</source>
        <translation>فایلی به نام ‎%1‎ از قبل آنجا هست</translation>
    </message>
    <message>
        <source>Another file would get the name %1</source>
        <translation>فایل دیگری هم نام ‎%1‎ را می‌گیرد</translation>
    </message>
</context>
<context>
    <name>TidyRunner</name>
    <message>
        <source>The journal could not be written: %1</source>
        <translation>گزارش کار نوشته نشد: %1</translation>
    </message>
    <message>
        <source>The file is no longer there</source>
        <translation>فایل دیگر آنجا نیست</translation>
    </message>
    <message>
        <source>The file changed after the plan was made</source>
        <translation>فایل پس از تهیهٔ برنامه تغییر کرده است</translation>
    </message>
    <message>
        <source>The file could not be moved to the trash: %1</source>
        <translation>فایل به سطل زباله منتقل نشد: %1</translation>
    </message>
    <message>
        <source>No place in the set-aside folder</source>
        <translation>جایی در پوشهٔ کنار گذاشته نیست</translation>
    </message>
    <message>
        <source>There is nothing to undo</source>
        <translation>چیزی برای بازگردانی نیست</translation>
    </message>
    <message>
        <source>The journal %1 cannot be read: %2</source>
        <translation>گزارش کار %1 خوانده نشد: %2</translation>
    </message>
    <message>
        <source>The file was found neither at its old nor at its new place</source>
        <translation>فایل نه در جای قبلی پیدا شد نه در جای جدید</translation>
    </message>
    <message>
        <source>The file is no longer at %1</source>
        <translation>فایل دیگر در %1 نیست</translation>
    </message>
    <message>
        <source>The file at %1 changed since it was moved</source>
        <translation>فایل در %1 پس از انتقال تغییر کرده است</translation>
    </message>
    <message>
        <source>Something is already at the new name</source>
        <translation>چیزی از قبل با نام جدید وجود دارد</translation>
    </message>
    <message>
        <source>The new place is on another volume</source>
        <translation>جای جدید روی دیسک دیگری است</translation>
    </message>
    <message>
        <source>The file could not be moved: %1</source>
        <translation>فایل منتقل نشد: %1</translation>
    </message>
    <message>
        <source>this disk has no Recycle Bin; choose the .varnock-trash folder</source>
        <translation>این دیسک سطل بازیافت ندارد؛ پوشهٔ ‎.varnock-trash را انتخاب کنید</translation>
    </message>
</context>
<context>
    <name>UpdateController</name>
    <message>
        <source>لطفا مجددا سعی نمایید</source>
        <translation>لطفا مجددا سعی نمایید</translation>
    </message>
    <message>
        <source>%1 of %2 Kb proceed, speed %3 Kb/sec, elapsed %4 min, remains %5 min</source>
        <translation>%1 از %2 کیلوبایت، سرعت %3 کیلوبایت بر ثانیه، %4 دقیقه گذشته، %5 دقیقه مانده</translation>
    </message>
    <message>
        <source>Process completed with some warnings</source>
        <translation>دریافت با چند هشدار به پایان رسید</translation>
    </message>
    <message>
        <source>Process stopped</source>
        <translation>دریافت متوقف شد</translation>
    </message>
    <message>
        <source>The update cannot be installed: </source>
        <translation>به‌روزرسانی نصب نمی‌شود: </translation>
    </message>
    <message>
        <source>کلید ناشر در این نسخه از برنامه نیست، پس فایل بروزرسانی بررسی و نصب نمی شود.</source>
        <translation>کلید ناشر در این نسخه از برنامه نیست، پس فایل بروزرسانی بررسی و نصب نمی شود.</translation>
    </message>
    <message>
        <source>نسخه منتشر شده امضای ناشر را ندارد، پس نصب نمی شود.</source>
        <translation>نسخه منتشر شده امضای ناشر را ندارد، پس نصب نمی شود.</translation>
    </message>
    <message>
        <source>امضای فایل دریافت شده با کلید ناشر نمی خواند؛ فایل ناقص یا دستکاری شده است و پاک شد.</source>
        <translation>امضای فایل دریافت شده با کلید ناشر نمی خواند؛ فایل ناقص یا دستکاری شده است و پاک شد.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی مسیری بیرون از پوشه برنامه یا یک پیوند دارد و نصب نمی شود.</source>
        <translation>فایل بروزرسانی مسیری بیرون از پوشه برنامه یا یک پیوند دارد و نصب نمی شود.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی بزرگ تر از حد مجاز باز می شود و نصب نمی شود.</source>
        <translation>فایل بروزرسانی بزرگ تر از حد مجاز باز می شود و نصب نمی شود.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی خراب است و باز نمی شود.</source>
        <translation>فایل بروزرسانی خراب است و باز نمی شود.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی خوانده یا روی دیسک باز نشد.</source>
        <translation>فایل بروزرسانی خوانده یا روی دیسک باز نشد.</translation>
    </message>
    <message>
        <source>سرور بروزرسانی در دسترس نیست. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید.</source>
        <translation>سرور بروزرسانی در دسترس نیست. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>سرور بروزرسانی فایل را نداد (پاسخ %1). کمی بعد دوباره تلاش کنید.</source>
        <translation>سرور بروزرسانی فایل را نداد (پاسخ %1). کمی بعد دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>فایل در پوشه دریافت ذخیره نشد؛ فضای خالی دیسک و اجازه نوشتن را بررسی کنید.</source>
        <translation>فایل در پوشه دریافت ذخیره نشد؛ فضای خالی دیسک و اجازه نوشتن را بررسی کنید.</translation>
    </message>
    <message>
        <source>سرور بیش از اندازه اعلام شده فرستاد و دریافت متوقف شد.</source>
        <translation>سرور بیش از اندازه اعلام شده فرستاد و دریافت متوقف شد.</translation>
    </message>
    <message>
        <source>دریافت فایل نیمه کاره قطع شد. «تلاش دوباره» از همان جا ادامه می دهد.</source>
        <translation>دریافت فایل نیمه کاره قطع شد. «تلاش دوباره» از همان جا ادامه می دهد.</translation>
    </message>
    <message>
        <source>This copy of the program is in a folder it cannot write (%1), so it cannot update itself there. Start it with &quot;Run as administrator&quot; and choose &quot;Get New Version&quot; again, or move the folder to a place you can write.</source>
        <translation>این نسخه از برنامه در پوشه‌ای است که نمی‌تواند در آن بنویسد (%1)، پس نمی‌تواند خود را در آنجا بروزرسانی کند. برنامه را با «Run as administrator» اجرا کنید و دوباره «دریافت نسخه جدید» را بزنید، یا پوشه را به جایی منتقل کنید که در آن اجازه نوشتن دارید.</translation>
    </message>
    <message>
        <source>This copy of the program is in a folder it cannot write (%1), so it cannot update itself there. Move the folder to a place you can write, or make it writable, and try again.</source>
        <translation>این نسخه از برنامه در پوشه‌ای است که نمی‌تواند در آن بنویسد (%1)، پس نمی‌تواند خود را در آنجا بروزرسانی کند. پوشه را به جایی منتقل کنید که در آن اجازه نوشتن دارید، یا اجازه نوشتن در آن را بدهید، و دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>The program&apos;s folder is read-only: the installer will ask for an administrator&apos;s permission to write it.</source>
        <translation>پوشه برنامه فقط خواندنی است: نصب کننده برای نوشتن در آن اجازه مدیر سیستم را می‌خواهد.</translation>
    </message>
</context>
<context>
    <name>VersionCheckNotifier</name>
    <message>
        <source>کاربر گرامی نسخه جدید منتشر شده است. برای استفاده از نرم افزار نیاز است که نسخه موجود خود را بروزرسانی کنید</source>
        <translation>کاربر گرامی نسخه جدید منتشر شده است. برای استفاده از نرم افزار نیاز است که نسخه موجود خود را بروزرسانی کنید</translation>
    </message>
    <message>
        <source>کاربر گرامی نسخه جدیدی از نرم افزار منتشر شده است.</source>
        <translation>کاربر گرامی نسخه جدیدی از نرم افزار منتشر شده است.</translation>
    </message>
</context>
</TS>
