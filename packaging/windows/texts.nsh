; Every text the setup program and its uninstaller show, in English and Simplified Chinese.

LangString SecPunchFetch ${LANG_ENGLISH} "PunchFetch (attendance download, tray program)"
LangString SecPunchFetch ${LANG_SIMPCHINESE} "PunchFetch（考勤下载，托盘程序）"
LangString DescPunchFetch ${LANG_ENGLISH} "Downloads punches from the attendance terminals into the HRM database; sits in the notification area."
LangString DescPunchFetch ${LANG_SIMPCHINESE} "从考勤机下载打卡记录到 HRM 数据库，驻留在任务栏通知区域。"

LangString SecPunchFetchSvc ${LANG_ENGLISH} "PunchFetchSvc (attendance download service)"
LangString SecPunchFetchSvc ${LANG_SIMPCHINESE} "PunchFetchSvc（考勤下载服务）"
LangString DescPunchFetchSvc ${LANG_ENGLISH} "The same download as the Windows service QXPunchFetchSvc, installed and started at once."
LangString DescPunchFetchSvc ${LANG_SIMPCHINESE} "以 Windows 服务 QXPunchFetchSvc 运行同样的下载，安装后立即启动。"

LangString SecDocSnap ${LANG_ENGLISH} "DocSnap (document camera)"
LangString SecDocSnap ${LANG_SIMPCHINESE} "DocSnap（高拍仪）"
LangString DescDocSnap ${LANG_ENGLISH} "Captures pages and identity cards with the document camera."
LangString DescDocSnap ${LANG_SIMPCHINESE} "用高拍仪拍摄文档和身份证。"

LangString SecDocCamera ${LANG_ENGLISH} "Substitute camera control (without a document camera)"
LangString SecDocCamera ${LANG_SIMPCHINESE} "替代摄像头控件（无高拍仪时使用）"
LangString DescDocCamera ${LANG_ENGLISH} "A stand-in for the camera maker's control, for trying DocSnap without the camera. Leave it off where the maker's control is installed."
LangString DescDocCamera ${LANG_SIMPCHINESE} "代替厂商摄像头控件，用于在没有高拍仪时试用 DocSnap。已安装厂商控件时请勿选择。"

LangString SecCamSnap ${LANG_ENGLISH} "CamSnap (webcam portrait)"
LangString SecCamSnap ${LANG_SIMPCHINESE} "CamSnap（摄像头头像）"
LangString DescCamSnap ${LANG_ENGLISH} "Takes a portrait with the webcam for the program that starts it."
LangString DescCamSnap ${LANG_SIMPCHINESE} "用摄像头为调用它的程序拍摄头像。"

LangString SecTarnwickUpgrade ${LANG_ENGLISH} "TarnwickUpgrade (upgrade program)"
LangString SecTarnwickUpgrade ${LANG_SIMPCHINESE} "TarnwickUpgrade（升级程序）"
LangString DescTarnwickUpgrade ${LANG_ENGLISH} "Keeps the program folder equal to what the upgrade server offers."
LangString DescTarnwickUpgrade ${LANG_SIMPCHINESE} "使程序文件夹与升级服务器提供的文件保持一致。"

LangString SecSmsLink ${LANG_ENGLISH} "SmsLink.dll (short messages, for its host program)"
LangString SecSmsLink ${LANG_SIMPCHINESE} "SmsLink.dll（短信，供宿主程序调用）"
LangString DescSmsLink ${LANG_ENGLISH} "Sends and reads short messages through a GSM modem; loaded by its host program from this folder."
LangString DescSmsLink ${LANG_SIMPCHINESE} "通过 GSM 调制解调器收发短信，由宿主程序从本文件夹加载。"

LangString SecTarnwickUpgradeLib ${LANG_ENGLISH} "TarnwickUpgradeLib.dll (upgrade check, for its host program)"
LangString SecTarnwickUpgradeLib ${LANG_SIMPCHINESE} "TarnwickUpgradeLib.dll（升级检查，供宿主程序调用）"
LangString DescTarnwickUpgradeLib ${LANG_ENGLISH} "Tells its host program how many files differ from the upgrade server's."
LangString DescTarnwickUpgradeLib ${LANG_SIMPCHINESE} "告诉宿主程序有多少文件与升级服务器不同。"

LangString ServiceInstallFailed ${LANG_ENGLISH} "The service QXPunchFetchSvc could not be installed."
LangString ServiceInstallFailed ${LANG_SIMPCHINESE} "服务 QXPunchFetchSvc 安装失败。"
LangString ServiceStartFailed ${LANG_ENGLISH} "The service QXPunchFetchSvc is installed but did not start; see the event log."
LangString ServiceStartFailed ${LANG_SIMPCHINESE} "服务 QXPunchFetchSvc 已安装，但未能启动，请查看事件日志。"
LangString ControlRegisterFailed ${LANG_ENGLISH} "The substitute camera control could not be registered."
LangString ControlRegisterFailed ${LANG_SIMPCHINESE} "替代摄像头控件注册失败。"
LangString RightsFailed ${LANG_ENGLISH} "Users could not be given the right to write in this folder; the programs cannot save their files there without administrator rights:"
LangString RightsFailed ${LANG_SIMPCHINESE} "无法授予用户写入此文件夹的权限，没有管理员权限时程序无法在其中保存文件："
