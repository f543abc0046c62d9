/* Print forms of the demo database: the catalogue of mode 2 that the main window opens for
   its current script. */
insert into bd_smartprint_rezhim (rezhim, rezhim_name, formclass_name) values (2, 'Скрипты обновления', 'tfrmmain');

insert into bd_smart_print (field_key, name, comment, rezhim, "SQL", report, localize, sql_check, check_value_where_error, error_msg, batch_print_flag)
values (gen_id(gen_bd_smart_print_id, 1), 'Скрипты релиза', 'Список скриптов релиза текущего скрипта', 2, 'select s.number_in_update, s.name, s.note
from bd_scripts s
where s.fk_version = (select fk_version from bd_scripts where field_key = :print_param)
order by s.number_in_update', '<?xml version="1.0" encoding="UTF-8"?>
<report-template version="2">
  <page width="210" height="297" margin-left="15" margin-top="15" margin-right="15" margin-bottom="15"/>
  <band kind="report-title" height="20">
    <text left="0" top="0" width="180" height="10"><font size="14" bold="1"/><content>Скрипты релиза</content></text>
    <text left="0" top="12" width="15" height="8" halign="center"><font bold="1"/><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>№</content></text>
    <text left="15" top="12" width="85" height="8"><font bold="1"/><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>Скрипт</content></text>
    <text left="100" top="12" width="80" height="8"><font bold="1"/><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>Примечание</content></text>
  </band>
  <band kind="master-data" name="Scripts" height="7" dataset="data4print">
    <text left="0" top="0" width="15" height="7" halign="center"><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>[data4print."NUMBER_IN_UPDATE"]</content></text>
    <text left="15" top="0" width="85" height="7"><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>[data4print."NAME"]</content></text>
    <text left="100" top="0" width="80" height="7"><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>[data4print."NOTE"]</content></text>
  </band>
  <band kind="page-footer" height="8">
    <text left="0" top="0" width="180" height="8" halign="right"><font size="8"/><content>Стр. [Page#] из [TotalPages#]</content></text>
  </band>
</report-template>
', 'ru', null, null, null, '0');

insert into bd_smart_print (field_key, name, comment, rezhim, "SQL", report, localize, sql_check, check_value_where_error, error_msg, batch_print_flag)
values (gen_id(gen_bd_smart_print_id, 1), 'Релизы и их скрипты', 'Релизы до релиза текущего скрипта, их скрипты и итоги', 2, 'select v.field_key, v.name, v.ts_create
from bd_version v
where v.field_key <= (select fk_version from bd_scripts where field_key = :print_param)
order by v.field_key
--$DATASET2
select s.fk_version, s.number_in_update, s.name, s.applied_flag,
  iif(s.applied_flag = 1, ''выполнен'', ''не выполнен'') as state
from bd_scripts s
order by s.fk_version, s.number_in_update', '<?xml version="1.0" encoding="UTF-8"?>
<report-template version="2">
  <page width="210" height="297" margin-left="15" margin-top="15" margin-right="15" margin-bottom="15"/>
  <band kind="report-title" height="12">
    <text left="0" top="0" width="180" height="10"><font size="14" bold="1"/><content>Релизы и их скрипты</content></text>
  </band>
  <band kind="master-data" name="Release" height="10" dataset="data4print">
    <text left="0" top="2" width="100" height="7"><font size="11" bold="1"/><content>Релиз [data4print."NAME"]</content></text>
    <text left="100" top="2" width="80" height="7" halign="right"><content>[data4print."TS_CREATE"]</content></text>
  </band>
  <band kind="detail-data" name="Scripts" parent="Release" height="7" dataset="data4print_2">
    <link detail="FK_VERSION" master="FIELD_KEY"/>
    <text left="10" top="0" width="15" height="7" halign="center"><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>[data4print_2."NUMBER_IN_UPDATE"]</content></text>
    <text left="25" top="0" width="105" height="7"><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>[data4print_2."NAME"]</content></text>
    <text left="130" top="0" width="50" height="7"><frame side="left"/><frame side="top"/><frame side="right"/><frame side="bottom"/><content>[data4print_2."STATE"]</content></text>
  </band>
  <band kind="data-footer" parent="Scripts" height="8">
    <text left="10" top="1" width="170" height="6" halign="right"><font bold="1"/><content>Скриптов в релизе: [COUNT(Scripts)], выполнено: [SUM(data4print_2."APPLIED_FLAG", Scripts)]</content></text>
  </band>
  <band kind="report-summary" height="12">
    <text left="0" top="4" width="180" height="7" halign="right"><font size="11" bold="1"/><content>Всего скриптов: [COUNT(Scripts)], выполнено: [SUM(data4print_2."APPLIED_FLAG", Scripts)]</content></text>
  </band>
  <band kind="page-footer" height="8">
    <text left="0" top="0" width="180" height="8" halign="right"><font size="8"/><content>Стр. [Page#] из [TotalPages#]</content></text>
  </band>
</report-template>
', 'ru', 'select count(*) from bd_scripts where field_key = :print_param', 0, 'Скрипт не найден', '0');
