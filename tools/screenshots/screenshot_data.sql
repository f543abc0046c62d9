/* What the screenshots show beyond the demo database: more persons, a task and a work record
   of release 2.1. */
insert into bd_face (field_key, name, phone, email) values (3, 'Сидоров Пётр', '100-202', 'sidorov@example.org');
insert into bd_face (field_key, name, phone, email) values (4, 'Кузнецова Мария', '100-203', 'kuznetsova@example.org');
insert into bd_face (field_key, name, phone, email) values (5, 'Смирнов Алексей', '100-204', 'smirnov@example.org');
set generator gen_bd_face_id to 5;
insert into bd_task (field_key, name, prioritet) values (1, 'Справочник складов и пересчёт остатков', 1);
insert into bd_version_history (field_key, fk_version, modul_name, proj_name, text, tech_text, priority,
  fk_developer, plan_time, fact_time, peredano, vypolneno, ts, fk_bd_task, login)
values (1, 2, 'Склад', 'Veltran', 'Пересчёт остатков по складам', 'Процедура demo_recount', 1,
  2, 4.5, 6.25, 1, 1, '2026-10-15 11:00:00', 1, 'SYSDBA');
set generator gen_bd_version_history_id to 1;
