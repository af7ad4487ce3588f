<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutPage</name>
    <message>
        <source>&lt;p dir=&quot;rtl&quot; align=&quot;right&quot;&gt;وارناک پوشه‌های بازی‌های پلی‌استیشن ۴ و ۵ شما را بررسی می‌کند، شناسه و نسخه هر بازی را از نام فایل بسته آن به دست می‌آورد و آن را با آخرین وصله منتشر شده در سایت‌های فهرست وصله‌ها مقایسه می‌کند.&lt;/p&gt;&lt;p dir=&quot;rtl&quot; align=&quot;right&quot;&gt;بازی‌های به‌روز، بازی‌هایی که وصله جدید دارند و بازی‌هایی که پیدا نشدند هر کدام با نشان خود در فهرست دیده می‌شوند. با کلیک راست روی هر پوشه و انتخاب «Check Update (Brastel)» می‌توانید همان پوشه را به تنهایی بررسی کنید.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Varnock looks through the folders of your PlayStation 4 and 5 games, reads each game&apos;s title ID and version from its package, and compares it with the latest patch listed in the patch catalogues.&lt;/p&gt;&lt;p&gt;Games that are up to date, games with a patch available and games the catalogue does not know each show their own icon in the list. Right-click a folder in your file manager and choose «Check Update (Brastel)» to check that folder on its own.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>معرفی محصولات</source>
        <translation>Our products</translation>
    </message>
    <message>
        <source>درج آگهی در نرم افزار</source>
        <translation>Advertise in Varnock</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Get New Version</source>
        <translation>Check for a new version</translation>
    </message>
    <message>
        <source>V: </source>
        <translation>Version </translation>
    </message>
</context>
<context>
    <name>AdvertisementStore</name>
    <message>
        <source>لطفا نرم افزار را مجددا اجرا کنید</source>
        <translation>Please start Varnock again.</translation>
    </message>
</context>
<context>
    <name>ConnectionLamp</name>
    <message>
        <source>Connection</source>
        <translation>Record server connection</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Record server reachable</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Record server not reachable</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connecting…</translation>
    </message>
</context>
<context>
    <name>FolderWalk</name>
    <message>
        <source>Cannot read the folder %1: %2</source>
        <translation>Cannot read the folder %1: %2</translation>
    </message>
</context>
<context>
    <name>GameCacheNotifier</name>
    <message>
        <source>لطفا نرم افزار را مجددا اجرا کنید</source>
        <translation>Please start Varnock again.</translation>
    </message>
</context>
<context>
    <name>GameContextMenu</name>
    <message>
        <source>Copy title ID</source>
        <translation>Copy title ID</translation>
    </message>
    <message>
        <source>Copy title</source>
        <translation>Copy title</translation>
    </message>
    <message>
        <source>Check this title now</source>
        <translation>Check this title now</translation>
    </message>
    <message>
        <source>Copy selected rows as text</source>
        <translation>Copy selected rows as text</translation>
    </message>
    <message>
        <source>Check these titles now</source>
        <translation>Check these titles now</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>Open catalogue page</source>
        <translation>Open catalogue page</translation>
    </message>
</context>
<context>
    <name>GameExport</name>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Could not save %1: %2</source>
        <translation>Could not save %1: %2</translation>
    </message>
    <message>
        <source>no games</source>
        <translation>no games</translation>
    </message>
    <message numerus="yes">
        <source>Saved %Ln game(s) to %1</source>
        <translation>
            <numerusform>Saved %Ln game to %1</numerusform>
            <numerusform>Saved %Ln games to %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GameFilterBar</name>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Is Update</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>No Update</source>
        <translation>Patch available</translation>
    </message>
    <message>
        <source>Not Found</source>
        <translation>Not in the catalogue</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Could not check</translation>
    </message>
    <message>
        <source>Filter :  </source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>Search title or title ID</source>
        <translation>Search title or title ID</translation>
    </message>
    <message>
        <source>Search title or title ID (Ctrl+F); Esc clears</source>
        <translation>Search title or title ID (Ctrl+F); Esc clears</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Save the games shown to a CSV file</source>
        <translation>Save the games shown to a CSV file</translation>
    </message>
    <message>
        <source>Game List</source>
        <translation>Table view</translation>
    </message>
    <message>
        <source>With findings</source>
        <translation>With findings</translation>
    </message>
</context>
<context>
    <name>GameInfoView</name>
    <message>
        <source>Title ID:</source>
        <translation>Title ID:</translation>
    </message>
    <message>
        <source>Region :</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>Local Version :</source>
        <translation>My version:</translation>
    </message>
    <message>
        <source>Last Version :</source>
        <translation>Latest version:</translation>
    </message>
    <message>
        <source>Local Path :</source>
        <translation>Location:</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>Findings</translation>
    </message>
    <message>
        <source>game</source>
        <translation>game</translation>
    </message>
    <message>
        <source>patch</source>
        <translation>patch</translation>
    </message>
    <message>
        <source>dlc</source>
        <translation>add-on</translation>
    </message>
    <message>
        <source>other</source>
        <translation>other</translation>
    </message>
    <message>
        <source>part</source>
        <translation>part</translation>
    </message>
    <message>
        <source>duplicate</source>
        <translation>duplicate</translation>
    </message>
    <message>
        <source>superseded</source>
        <translation>superseded</translation>
    </message>
    <message>
        <source>no game</source>
        <translation>no game</translation>
    </message>
    <message>
        <source>incomplete</source>
        <translation>incomplete</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>unreadable</translation>
    </message>
</context>
<context>
    <name>GameLibrary</name>
    <message>
        <source>This folder was not found</source>
        <translation>This folder was not found</translation>
    </message>
    <message>
        <source>Checked %1 of %2 titles</source>
        <translation>Checked %1 of %2 titles</translation>
    </message>
    <message>
        <source>Checking for updates %1 of %2</source>
        <translation>Checking for updates %1 of %2</translation>
    </message>
    <message>
        <source>لطفا وارد تنظیمات شوید و مسیر ریشه پوشه های بازی ها را ثبت نمایید</source>
        <translation>Please open Settings and choose the folders that hold your games.</translation>
    </message>
    <message>
        <source>Stopped: checked %1 of %2 titles</source>
        <translation>Stopped: checked %1 of %2 titles</translation>
    </message>
    <message numerus="yes">
        <source>Checked %1 of %2 titles, %Ln could not be checked</source>
        <translation>
            <numerusform>Checked %1 of %2 titles, %Ln could not be checked</numerusform>
            <numerusform>Checked %1 of %2 titles, %Ln could not be checked</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GameListFooter</name>
    <message>
        <source>Number of games</source>
        <translation>Number of games</translation>
    </message>
    <message>
        <source>Duplicate packages and patches below a newer one on disk. Varnock never deletes a file.</source>
        <translation>Duplicate packages and patches below a newer one on disk. Varnock never deletes a file.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) not recognised</source>
        <translation>
            <numerusform>%Ln file not recognised</numerusform>
            <numerusform>%Ln files not recognised</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %Ln more</source>
        <translation>
            <numerusform>… and %Ln more</numerusform>
            <numerusform>… and %Ln more</numerusform>
        </translation>
    </message>
    <message>
        <source>No PS4/PS5 title ID (CUSA or PPSA and five digits) in the names of:</source>
        <translation>No PS4/PS5 title ID (CUSA or PPSA and five digits) in the names of:</translation>
    </message>
    <message numerus="yes">
        <source>%Ln older copies, %1</source>
        <translation>
            <numerusform>%Ln older copy, %1</numerusform>
            <numerusform>%Ln older copies, %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Clean up…</source>
        <translation>Clean up…</translation>
    </message>
    <message>
        <source>Move the older copies to the trash, with a preview and an undo</source>
        <translation>Move the older copies to the trash, with a preview and an undo</translation>
    </message>
</context>
<context>
    <name>GameSidePanel</name>
    <message>
        <source>Title ID:</source>
        <translation>Title ID:</translation>
    </message>
    <message>
        <source>Region :</source>
        <translation>Region:</translation>
    </message>
</context>
<context>
    <name>GameState</name>
    <message>
        <source>Update</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>No Update</source>
        <translation>Patch available</translation>
    </message>
    <message>
        <source>A newer version is available</source>
        <translation>Patch available: a newer version is out</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Could not check</translation>
    </message>
    <message>
        <source>Could not be checked: the catalogue did not answer. Try again.</source>
        <translation>Could not check: the catalogue did not answer. Try again.</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Checking for updates</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Not in the catalogue</translation>
    </message>
    <message>
        <source>Not in the catalogue</source>
        <translation>Not in the catalogue</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>Looking it up</source>
        <translation>Checking: looking the title up</translation>
    </message>
</context>
<context>
    <name>GameTableModel</name>
    <message>
        <source>Its package could not be read: what is shown comes from its file name</source>
        <translation>Its package could not be read: what is shown comes from its file name</translation>
    </message>
    <message>
        <source>Its package is incomplete: a part is missing or short</source>
        <translation>Its package is incomplete: a part is missing or short</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Title ID</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>My Version</source>
        <translation>My version</translation>
    </message>
    <message>
        <source>Last Version</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Open catalogue page</translation>
    </message>
</context>
<context>
    <name>GamesPage</name>
    <message>
        <source>Find Game</source>
        <translation>Scan and check</translation>
    </message>
    <message>
        <source>Check Update</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>Game Info</source>
        <translation>Game Info</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Stop checking (Esc): titles not checked yet are marked so</source>
        <translation>Stop checking (Esc): titles not checked yet are marked so</translation>
    </message>
    <message>
        <source>Loading games, Please wait</source>
        <translation>Loading games, please wait</translation>
    </message>
    <message>
        <source>No games match</source>
        <translation>No games match</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Name the package files from their headers, with a preview and an undo</source>
        <translation>Name the package files from their headers, with a preview and an undo</translation>
    </message>
    <message>
        <source>Clean up…</source>
        <translation>Clean up…</translation>
    </message>
    <message>
        <source>Move this title&apos;s older copies to the trash, with a preview and an undo</source>
        <translation>Move this title&apos;s older copies to the trash, with a preview and an undo</translation>
    </message>
</context>
<context>
    <name>InstallResult</name>
    <message>
        <source>برنامه در حال اجرا بسته نشد، پس هیچ فایلی تغییر نکرد.</source>
        <translation>The running program did not close, so no file was changed.</translation>
    </message>
    <message>
        <source>پوشه پشتیبان ساخته نشد.</source>
        <translation>The backup folder could not be made.</translation>
    </message>
    <message>
        <source>از فایل %1 نسخه پشتیبان گرفته نشد.</source>
        <translation>The file %1 could not be backed up.</translation>
    </message>
    <message>
        <source>فایل %1 جایگزین نشد؛ شاید فقط خواندنی باشد یا برنامه دیگری از آن استفاده کند.</source>
        <translation>The file %1 was not replaced; it may be read-only or in use by another program.</translation>
    </message>
    <message>
        <source>اجازه نوشتن در پوشه برنامه داده نشد.</source>
        <translation>Permission to write to the program&apos;s folder was not given.</translation>
    </message>
    <message>
        <source>فایل %1 به حالت قبل برنگشت؛ لطفا برنامه را دوباره نصب کنید.</source>
        <translation>The file %1 could not be put back; please install the program again.</translation>
    </message>
    <message>
        <source>نصب کننده کار خود را کامل نکرد.</source>
        <translation>The installer did not finish its work.</translation>
    </message>
    <message>
        <source>بروزرسانی نصب نشد.</source>
        <translation>The update was not installed.</translation>
    </message>
    <message>
        <source>بروزرسانی به نسخه %1 نصب نشد.</source>
        <translation>The update to version %1 was not installed.</translation>
    </message>
    <message>
        <source>نسخه قبلی بدون تغییر باقی ماند.</source>
        <translation>The previous version was left as it was.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted after its last file was in place. Version %1 is installed; the files the update left behind were removed.</source>
        <translation>The update to version %1 was interrupted after its last file was in place. Version %1 is installed; the files the update left behind were removed.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted. Its remaining files were put in place now, so version %1 is installed whole.</source>
        <translation>The update to version %1 was interrupted. Its remaining files were put in place now, so version %1 is installed whole.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted and could not be finished. The files it had replaced were put back, so the previous version is whole again; you can try the update again.</source>
        <translation>The update to version %1 was interrupted and could not be finished. The files it had replaced were put back, so the previous version is whole again; you can try the update again.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted before it replaced any file. The previous version is unchanged; you can try the update again.</source>
        <translation>The update to version %1 was interrupted before it replaced any file. The previous version is unchanged; you can try the update again.</translation>
    </message>
    <message>
        <source>An update was interrupted and its record could not be read, so it could not be checked. If the program misbehaves, please install it again.</source>
        <translation>An update was interrupted and its record could not be read, so it could not be checked. If the program misbehaves, please install it again.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted and the file %2 could not be put back. Please install the program again.</source>
        <translation>The update to version %1 was interrupted and the file %2 could not be put back. Please install the program again.</translation>
    </message>
    <message>
        <source>The downloaded file %1 is kept, so the next try installs it without downloading it again.</source>
        <translation>The downloaded file %1 is kept, so the next try installs it without downloading it again.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted, and the program&apos;s folder can only be repaired with an administrator&apos;s rights. Start the program once with &quot;Run as administrator&quot; so that it can finish or undo the update.</source>
        <translation>The update to version %1 was interrupted, and the program&apos;s folder can only be repaired with an administrator&apos;s rights. Start the program once with &quot;Run as administrator&quot; so that it can finish or undo the update.</translation>
    </message>
    <message>
        <source>The update to version %1 was interrupted, and the program cannot write its folder now to finish or undo it. Make the folder writable (or start the program as its owner) and start it again.</source>
        <translation>The update to version %1 was interrupted, and the program cannot write its folder now to finish or undo it. Make the folder writable (or start the program as its owner) and start it again.</translation>
    </message>
</context>
<context>
    <name>LibraryFiles</name>
    <message>
        <source>This folder was not found: %1</source>
        <translation>This folder was not found: %1</translation>
    </message>
</context>
<context>
    <name>LinkPage</name>
    <message>
        <source>Pack Link Generator</source>
        <translation>Package link generator</translation>
    </message>
    <message>
        <source>Link Download : </source>
        <translation>Download link:</translation>
    </message>
    <message>
        <source>Paste the link from the clipboard</source>
        <translation>Paste the link from the clipboard</translation>
    </message>
    <message>
        <source>Count Pack:</source>
        <translation>Number of parts:</translation>
    </message>
    <message>
        <source>The number of links to list when the part sizes cannot be learned</source>
        <translation>The number of links to list when the part sizes cannot be learned</translation>
    </message>
    <message>
        <source>تبدیل</source>
        <translation>Make links</translation>
    </message>
    <message>
        <source>Copy all links</source>
        <translation>Copy all links</translation>
    </message>
    <message>
        <source>Only http and https links can be checked.</source>
        <translation>Only http and https links can be checked.</translation>
    </message>
    <message>
        <source>Asking the server for the link&apos;s size …</source>
        <translation>Asking the server for the link&apos;s size …</translation>
    </message>
    <message>
        <source>Asking the server for part %1 …</source>
        <translation>Asking the server for part %1 …</translation>
    </message>
    <message>
        <source>The server announced no size for this link.</source>
        <translation>The server announced no size for this link.</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message numerus="yes">
        <source>%Ln link(s)</source>
        <translation>
            <numerusform>%Ln link</numerusform>
            <numerusform>%Ln links</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Please Run Application As Administrator</source>
        <translation>Please run Varnock as administrator.</translation>
    </message>
    <message>
        <source>Key not found! Created now.</source>
        <translation>The folder menu entry was missing; it has been added now.</translation>
    </message>
</context>
<context>
    <name>MarkerWriter</name>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>NamePattern</name>
    <message>
        <source>Unknown field {%1}</source>
        <translation>Unknown field {%1}</translation>
    </message>
    <message>
        <source>A brace is not closed</source>
        <translation>A brace is not closed</translation>
    </message>
    <message>
        <source>The pattern has no field</source>
        <translation>The pattern has no field</translation>
    </message>
</context>
<context>
    <name>SaveFailures</name>
    <message>
        <source>Could not save %1: %2</source>
        <translation>Could not save %1: %2</translation>
    </message>
    <message>
        <source>The data folder %1 cannot be written: the check goes on, but its markers, covers and caches are not saved.</source>
        <translation>The data folder %1 cannot be written: the check goes on, but its markers, covers and caches are not saved.</translation>
    </message>
</context>
<context>
    <name>SettingKeys</name>
    <message>
        <source>Category %1</source>
        <translation>Category %1</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>The settings file %1 was damaged; its last good copy is used.</source>
        <translation>The settings file %1 was damaged; its last good copy is used.</translation>
    </message>
</context>
<context>
    <name>SystemReason</name>
    <message>
        <source>the disk could not be written (%1)</source>
        <translation>the disk could not be written (%1)</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>the name is too long</translation>
    </message>
    <message>
        <source>the disk could not be read (%1)</source>
        <translation>the disk could not be read (%1)</translation>
    </message>
</context>
<context>
    <name>TfmMain</name>
    <message>
        <source>Version: </source>
        <translation>Version </translation>
    </message>
    <message>
        <source>Games</source>
        <translation>Games</translation>
    </message>
    <message>
        <source>Link Generator</source>
        <translation>Package links</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Keep your PS4 and PS5 library up to date</source>
        <translation>Keep your PS4 and PS5 library up to date</translation>
    </message>
</context>
<context>
    <name>TfmSplash</name>
    <message>
        <source>نسخه </source>
        <translation>Version </translation>
    </message>
</context>
<context>
    <name>TfmUpdate</name>
    <message>
        <source>نسخه ای که از آن استفاده می کنید بروز می باشد</source>
        <translation>You are using the latest version.</translation>
    </message>
    <message>
        <source>بروز رسانی</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>خروج</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>نسخه بروز رسانی</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>نسخه جاری :</source>
        <translation>Current version:</translation>
    </message>
    <message>
        <source>نسخه جدید :</source>
        <translation>New version:</translation>
    </message>
    <message>
        <source>اطلاعات فایل</source>
        <translation>File</translation>
    </message>
    <message>
        <source>نام فایل :</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>حجم فایل :</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>نسخه %1 منتشر شده است. این برنامه با مدیر بسته های سیستم نصب شده است و نسخه جدید هم با همان نصب می شود. صفحه دریافت نسخه جدید باز می شود.</source>
        <translation>Version %1 is out. This copy was installed by the system&apos;s package manager, which installs the new version too. The download page opens now.</translation>
    </message>
    <message>
        <source>تلاش دوباره</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>TfmWaiting</name>
    <message>
        <source>در حال اتصال به سرور .....</source>
        <translation>Connecting to the server…</translation>
    </message>
</context>
<context>
    <name>TfrmLinkDownload</name>
    <message>
        <source>The server did not answer</source>
        <translation>The server did not answer</translation>
    </message>
    <message>
        <source>The server answered %1: there is no such part</source>
        <translation>The server answered %1: there is no such part</translation>
    </message>
    <message>
        <source>The server answered %1</source>
        <translation>The server answered %1</translation>
    </message>
    <message>
        <source>The server announced this part&apos;s size</source>
        <translation>The server announced this part&apos;s size</translation>
    </message>
    <message>
        <source>Link Pack (%1)</source>
        <translation>Part %1</translation>
    </message>
    <message>
        <source>   Size File :</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Copy this link</source>
        <translation>Copy this link</translation>
    </message>
</context>
<context>
    <name>TfrmSetting</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Path Game</source>
        <translation>Game folders</translation>
    </message>
    <message>
        <source> Path Folder %1 :</source>
        <translation>Folder %1:</translation>
    </message>
    <message>
        <source>Choose a folder with the … button</source>
        <translation>Choose a folder with the … button</translation>
    </message>
    <message>
        <source>Choose the folder</source>
        <translation>Choose the folder</translation>
    </message>
    <message>
        <source>     Category : </source>
        <translation>Category:</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>Theme:  </source>
        <translation>Theme:</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Language:  </source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System&apos;s language</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Varnock uses the new language from its next start.</source>
        <translation>Varnock uses the new language from its next start.</translation>
    </message>
    <message>
        <source>Style &apos;%1&apos; not found.</source>
        <translation>Style &apos;%1&apos; not found.</translation>
    </message>
    <message>
        <source>The folders could not be saved: setting.ini cannot be written.</source>
        <translation>The folders could not be saved: setting.ini cannot be written.</translation>
    </message>
</context>
<context>
    <name>TidyPage</name>
    <message>
        <source>Into a folder per title:</source>
        <translation>Into a folder per title:</translation>
    </message>
    <message>
        <source>Fields: %1</source>
        <translation>Fields: %1</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Put them into a .varnock-trash folder on their own disk (for disks without a trash)</source>
        <translation>Put them into a .varnock-trash folder on their own disk (for disks without a trash)</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Clean up: older copies to the trash</source>
        <translation>Clean up: older copies to the trash</translation>
    </message>
    <message>
        <source>Clean up %1: older copies to the trash</source>
        <translation>Clean up %1: older copies to the trash</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Why</translation>
    </message>
    <message>
        <source>Rename: names from the package headers</source>
        <translation>Rename: names from the package headers</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>New name</translation>
    </message>
    <message numerus="yes">
        <source>Left out: %Ln file(s)</source>
        <translation>
            <numerusform>Left out: %Ln file</numerusform>
            <numerusform>Left out: %Ln files</numerusform>
        </translation>
    </message>
    <message>
        <source>No older copies to move: every package on disk is the newest of its title or the only sound copy.</source>
        <translation>No older copies to move: every package on disk is the newest of its title or the only sound copy.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) to the trash, %1 to free.</source>
        <translation>
            <numerusform>%Ln file to the trash, %1 to free.</numerusform>
            <numerusform>%Ln files to the trash, %1 to free.</numerusform>
        </translation>
    </message>
    <message>
        <source>Every package already has this name.</source>
        <translation>Every package already has this name.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) to rename.</source>
        <translation>
            <numerusform>%Ln file to rename.</numerusform>
            <numerusform>%Ln files to rename.</numerusform>
        </translation>
    </message>
    <message>
        <source>Wait until the scan has ended.</source>
        <translation>Wait until the scan has ended.</translation>
    </message>
    <message>
        <source>Moving older copies to the trash…</source>
        <translation>Moving older copies to the trash…</translation>
    </message>
    <message>
        <source>Renaming…</source>
        <translation>Renaming…</translation>
    </message>
    <message>
        <source>Putting the files back…</source>
        <translation>Putting the files back…</translation>
    </message>
    <message>
        <source>Back in place</source>
        <translation>Back in place</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Not moved</source>
        <translation>Not moved</translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) put back where they were.</source>
        <translation>
            <numerusform>%Ln file put back where it was.</numerusform>
            <numerusform>%Ln files put back where they were.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) moved to the trash, %1 freed.</source>
        <translation>
            <numerusform>%Ln file moved to the trash, %1 freed.</numerusform>
            <numerusform>%Ln files moved to the trash, %1 freed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) renamed.</source>
        <translation>
            <numerusform>%Ln file renamed.</numerusform>
            <numerusform>%Ln files renamed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s) not moved: see why in the list.</source>
        <translation>
            <numerusform>%Ln file not moved: see why in the list.</numerusform>
            <numerusform>%Ln files not moved: see why in the list.</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped: the files not moved stay where they are.</source>
        <translation>Stopped: the files not moved stay where they are.</translation>
    </message>
    <message>
        <source>A rename</source>
        <translation>A rename</translation>
    </message>
    <message>
        <source>A clean-up</source>
        <translation>A clean-up</translation>
    </message>
    <message>
        <source>%1 was cut short before it ended. Finish it now?

Yes moves the files that were left, No puts every file back where it was, Cancel asks again at the next start.</source>
        <translation>%1 was cut short before it ended. Finish it now?

Yes moves the files that were left, No puts every file back where it was, Cancel asks again at the next start.</translation>
    </message>
    <message>
        <source>Finishing what was cut short</source>
        <translation>Finishing what was cut short</translation>
    </message>
    <message>
        <source>Undoing what was cut short</source>
        <translation>Undoing what was cut short</translation>
    </message>
    <message>
        <source>Moving the files that were left…</source>
        <translation>Moving the files that were left…</translation>
    </message>
    <message>
        <source>Keep this copy instead</source>
        <translation>Keep this copy instead</translation>
    </message>
    <message>
        <source>The chosen copy stays where it is and the copy that would have stayed goes to the trash</source>
        <translation>The chosen copy stays where it is and the copy that would have stayed goes to the trash</translation>
    </message>
</context>
<context>
    <name>TidyPlanner</name>
    <message>
        <source>The file is no longer there</source>
        <translation>The file is no longer there</translation>
    </message>
    <message>
        <source>Superseded by version %1</source>
        <translation>Superseded by version %1</translation>
    </message>
    <message>
        <source>A copy of %1</source>
        <translation>A copy of %1</translation>
    </message>
    <message>
        <source>No title is known for this package</source>
        <translation>No title is known for this package</translation>
    </message>
    <message>
        <source>The folder pattern gives no name</source>
        <translation>The folder pattern gives no name</translation>
    </message>
    <message>
        <source>The pattern gives no name</source>
        <translation>The pattern gives no name</translation>
    </message>
    <message>
        <source>A file named %1 is already there</source>
        <translation>A file named %1 is already there</translation>
    </message>
    <message>
        <source>Another file would get the name %1</source>
        <translation>Another file would get the name %1</translation>
    </message>
</context>
<context>
    <name>TidyRunner</name>
    <message>
        <source>The journal could not be written: %1</source>
        <translation>The journal could not be written: %1</translation>
    </message>
    <message>
        <source>The file is no longer there</source>
        <translation>The file is no longer there</translation>
    </message>
    <message>
        <source>The file changed after the plan was made</source>
        <translation>The file changed after the plan was made</translation>
    </message>
    <message>
        <source>The file could not be moved to the trash: %1</source>
        <translation>The file could not be moved to the trash: %1</translation>
    </message>
    <message>
        <source>No place in the set-aside folder</source>
        <translation>No place in the set-aside folder</translation>
    </message>
    <message>
        <source>There is nothing to undo</source>
        <translation>There is nothing to undo</translation>
    </message>
    <message>
        <source>The journal %1 cannot be read: %2</source>
        <translation>The journal %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>The file was found neither at its old nor at its new place</source>
        <translation>The file was found neither at its old nor at its new place</translation>
    </message>
    <message>
        <source>The file is no longer at %1</source>
        <translation>The file is no longer at %1</translation>
    </message>
    <message>
        <source>The file at %1 changed since it was moved</source>
        <translation>The file at %1 changed since it was moved</translation>
    </message>
    <message>
        <source>Something is already at the new name</source>
        <translation>Something is already at the new name</translation>
    </message>
    <message>
        <source>The new place is on another volume</source>
        <translation>The new place is on another volume</translation>
    </message>
    <message>
        <source>The file could not be moved: %1</source>
        <translation>The file could not be moved: %1</translation>
    </message>
    <message>
        <source>this disk has no Recycle Bin; choose the .varnock-trash folder</source>
        <translation>this disk has no Recycle Bin; choose the .varnock-trash folder</translation>
    </message>
</context>
<context>
    <name>UpdateController</name>
    <message>
        <source>لطفا مجددا سعی نمایید</source>
        <translation>Please try again.</translation>
    </message>
    <message>
        <source>%1 of %2 Kb proceed, speed %3 Kb/sec, elapsed %4 min, remains %5 min</source>
        <translation>%1 of %2 KB done, %3 KB/s, %4 min gone, %5 min left</translation>
    </message>
    <message>
        <source>Process completed with some warnings</source>
        <translation>The download finished with some warnings</translation>
    </message>
    <message>
        <source>Process stopped</source>
        <translation>The download stopped</translation>
    </message>
    <message>
        <source>The update cannot be installed: </source>
        <translation>The update cannot be installed: </translation>
    </message>
    <message>
        <source>کلید ناشر در این نسخه از برنامه نیست، پس فایل بروزرسانی بررسی و نصب نمی شود.</source>
        <translation>This build has no publisher key, so the update cannot be verified and is not installed.</translation>
    </message>
    <message>
        <source>نسخه منتشر شده امضای ناشر را ندارد، پس نصب نمی شود.</source>
        <translation>The published version carries no publisher signature, so it is not installed.</translation>
    </message>
    <message>
        <source>امضای فایل دریافت شده با کلید ناشر نمی خواند؛ فایل ناقص یا دستکاری شده است و پاک شد.</source>
        <translation>The downloaded file does not match the publisher&apos;s signature; it is incomplete or altered and was deleted.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی مسیری بیرون از پوشه برنامه یا یک پیوند دارد و نصب نمی شود.</source>
        <translation>The update archive holds a path outside the program&apos;s folder or a link, and is not installed.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی بزرگ تر از حد مجاز باز می شود و نصب نمی شود.</source>
        <translation>The update archive unpacks larger than allowed and is not installed.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی خراب است و باز نمی شود.</source>
        <translation>The update archive is damaged and cannot be unpacked.</translation>
    </message>
    <message>
        <source>فایل بروزرسانی خوانده یا روی دیسک باز نشد.</source>
        <translation>The update archive could not be read or unpacked on the disk.</translation>
    </message>
    <message>
        <source>سرور بروزرسانی در دسترس نیست. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید.</source>
        <translation>The update server cannot be reached. Check the internet connection and try again.</translation>
    </message>
    <message>
        <source>سرور بروزرسانی فایل را نداد (پاسخ %1). کمی بعد دوباره تلاش کنید.</source>
        <translation>The update server did not send the file (answer %1). Try again a little later.</translation>
    </message>
    <message>
        <source>فایل در پوشه دریافت ذخیره نشد؛ فضای خالی دیسک و اجازه نوشتن را بررسی کنید.</source>
        <translation>The file could not be saved in the download folder; check the free disk space and the permission to write.</translation>
    </message>
    <message>
        <source>سرور بیش از اندازه اعلام شده فرستاد و دریافت متوقف شد.</source>
        <translation>The server sent more than it announced, so the download stopped.</translation>
    </message>
    <message>
        <source>دریافت فایل نیمه کاره قطع شد. «تلاش دوباره» از همان جا ادامه می دهد.</source>
        <translation>The download broke off. &quot;Retry&quot; goes on from where it stopped.</translation>
    </message>
    <message>
        <source>This copy of the program is in a folder it cannot write (%1), so it cannot update itself there. Start it with &quot;Run as administrator&quot; and choose &quot;Get New Version&quot; again, or move the folder to a place you can write.</source>
        <translation>This copy of the program is in a folder it cannot write (%1), so it cannot update itself there. Start it with &quot;Run as administrator&quot; and choose &quot;Get New Version&quot; again, or move the folder to a place you can write.</translation>
    </message>
    <message>
        <source>This copy of the program is in a folder it cannot write (%1), so it cannot update itself there. Move the folder to a place you can write, or make it writable, and try again.</source>
        <translation>This copy of the program is in a folder it cannot write (%1), so it cannot update itself there. Move the folder to a place you can write, or make it writable, and try again.</translation>
    </message>
    <message>
        <source>The program&apos;s folder is read-only: the installer will ask for an administrator&apos;s permission to write it.</source>
        <translation>The program&apos;s folder is read-only: the installer will ask for an administrator&apos;s permission to write it.</translation>
    </message>
</context>
<context>
    <name>VersionCheckNotifier</name>
    <message>
        <source>کاربر گرامی نسخه جدید منتشر شده است. برای استفاده از نرم افزار نیاز است که نسخه موجود خود را بروزرسانی کنید</source>
        <translation>A new version of Varnock is out. Please update to keep using the program.</translation>
    </message>
    <message>
        <source>کاربر گرامی نسخه جدیدی از نرم افزار منتشر شده است.</source>
        <translation>A new version of Varnock is out.</translation>
    </message>
</context>
</TS>
