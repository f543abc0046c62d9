/* Print forms of the demo database: the catalogue of mode 2 that the main window opens for
   its current script. */
insert into bd_smartprint_rezhim (rezhim, rezhim_name, formclass_name) values (2, 'Скрипты обновления', 'tfrmmain');

insert into bd_smart_print (field_key, name, comment, rezhim, "SQL", report, localize, sql_check, check_value_where_error, error_msg, batch_print_flag)
values (gen_id(gen_bd_smart_print_id, 1), 'Скрипты релиза', 'Список скриптов релиза текущего скрипта', 2, 'select s.number_in_update, s.name, s.note
from bd_scripts s
where s.fk_version = (select fk_version from bd_scripts where field_key = :print_param)
order by s.number_in_update', '<?xml version="1.0" encoding="UTF-8"?>
<report-template version="1">
  <page width="210" height="297" margin-left="15" margin-top="15" margin-right="15" margin-bottom="15"/>
  <band kind="report-title" height="21">
    <text left="0" top="0" width="180" height="10" font="DejaVu Sans" size="14" bold="1" italic="0" halign="left" valign="center" frame="0">Скрипты релиза</text>
    <text left="0" top="12" width="15" height="8" font="DejaVu Sans" size="10" bold="1" italic="0" halign="center" valign="center" frame="1">№</text>
    <text left="15" top="12" width="85" height="8" font="DejaVu Sans" size="10" bold="1" italic="0" halign="left" valign="center" frame="1">Скрипт</text>
    <text left="100" top="12" width="80" height="8" font="DejaVu Sans" size="10" bold="1" italic="0" halign="left" valign="center" frame="1">Примечание</text>
  </band>
  <band kind="master-data" height="7" dataset="data4print">
    <text left="0" top="0" width="15" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="center" valign="center" frame="1">[data4print."NUMBER_IN_UPDATE"]</text>
    <text left="15" top="0" width="85" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="left" valign="center" frame="1">[data4print."NAME"]</text>
    <text left="100" top="0" width="80" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="left" valign="center" frame="1">[data4print."NOTE"]</text>
  </band>
  <band kind="page-footer" height="8">
    <text left="0" top="0" width="180" height="8" font="DejaVu Sans" size="8" bold="0" italic="0" halign="right" valign="center" frame="0">Solvarn</text>
  </band>
</report-template>
', 'ru', null, null, null, '0');

insert into bd_smart_print (field_key, name, comment, rezhim, "SQL", report, localize, sql_check, check_value_where_error, error_msg, batch_print_flag)
values (gen_id(gen_bd_smart_print_id, 1), 'Релиз и его скрипты', 'Релиз, его скрипты и итог', 2, 'select v.name as version_name, v.ts_create
from bd_version v
where v.field_key = (select fk_version from bd_scripts where field_key = :print_param)
--$DATASET2
select s.number_in_update, s.name, iif(s.applied_flag = 1, ''выполнен'', ''не выполнен'') as state
from bd_scripts s
where s.fk_version = (select fk_version from bd_scripts where field_key = :print_param)
order by s.number_in_update
--$DATASET2
select count(*) as cnt, coalesce(sum(s.applied_flag), 0) as applied
from bd_scripts s
where s.fk_version = (select fk_version from bd_scripts where field_key = :print_param)', '<?xml version="1.0" encoding="UTF-8"?>
<report-template version="1">
  <page width="210" height="297" margin-left="15" margin-top="15" margin-right="15" margin-bottom="15"/>
  <band kind="report-title" height="12">
    <text left="0" top="0" width="180" height="10" font="DejaVu Sans" size="14" bold="1" italic="0" halign="left" valign="center" frame="0">Релиз и его скрипты</text>
  </band>
  <band kind="master-data" height="10" dataset="data4print">
    <text left="0" top="0" width="40" height="8" font="DejaVu Sans" size="11" bold="1" italic="0" halign="left" valign="center" frame="0">Релиз</text>
    <text left="40" top="0" width="60" height="8" font="DejaVu Sans" size="11" bold="1" italic="0" halign="left" valign="center" frame="0">[data4print."VERSION_NAME"]</text>
    <text left="100" top="0" width="80" height="8" font="DejaVu Sans" size="10" bold="0" italic="0" halign="left" valign="center" frame="0">[data4print."TS_CREATE"]</text>
  </band>
  <band kind="master-data" height="7" dataset="data4print_2">
    <text left="10" top="0" width="15" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="center" valign="center" frame="1">[data4print_2."NUMBER_IN_UPDATE"]</text>
    <text left="25" top="0" width="105" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="left" valign="center" frame="1">[data4print_2."NAME"]</text>
    <text left="130" top="0" width="50" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="left" valign="center" frame="1">[data4print_2."STATE"]</text>
  </band>
  <band kind="master-data" height="9" dataset="data4print_3">
    <text left="10" top="1" width="120" height="7" font="DejaVu Sans" size="10" bold="1" italic="0" halign="right" valign="center" frame="0">Итого скриптов:</text>
    <text left="130" top="1" width="50" height="7" font="DejaVu Sans" size="10" bold="1" italic="0" halign="left" valign="center" frame="0">[data4print_3."CNT"]</text>
  </band>
  <band kind="master-data" height="7" dataset="data4print_3">
    <text left="10" top="0" width="120" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="right" valign="center" frame="0">Из них выполнено:</text>
    <text left="130" top="0" width="50" height="7" font="DejaVu Sans" size="10" bold="0" italic="0" halign="left" valign="center" frame="0">[data4print_3."APPLIED"]</text>
  </band>
</report-template>
', 'ru', 'select count(*) from bd_scripts where field_key = :print_param', 0, 'Скрипт не найден', '0');
