/* Sample content of the demo database: a few releases, scripts in every state,
   news with and without a release, tips. */
/* What the scripts marked applied below have done to this database already. */
create table demo_store (
  field_key integer not null primary key,
  name varchar(100)
);
insert into demo_store (field_key, name) values (1, 'Главный');

insert into bd_version (field_key, name, ts_create, user_create) values (1, '2.0', '2026-09-01 10:00:00', 'SYSDBA');
insert into bd_version (field_key, name, ts_create, user_create) values (2, '2.1', '2026-10-15 10:00:00', 'SYSDBA');

insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note, sql, to_run, applied_flag, error_flag, time_add, time_run)
values (101, 1, '2.0', 1, 'Справочник складов', 'Таблица складов', 'create table demo_store (
  field_key integer not null primary key,
  name varchar(100)
);', 0, 1, 0, '2026-09-01 10:05:00', '2026-09-02 09:00:00');

insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note, sql, to_run, applied_flag, error_flag, time_add, time_run)
values (102, 1, '2.0', 2, 'Склады по умолчанию', 'Два склада', 'insert into demo_store (field_key, name) values (1, ''Главный'');
insert into demo_store (field_key, name) values (2, ''Резервный'');', 0, 1, 1, '2026-09-01 10:05:00', '2026-09-02 09:00:05');

insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note, sql, to_run, applied_flag, error_flag, time_add, time_run)
values (201, 2, '2.1', 1, 'Поле телефона склада', 'Новая колонка', 'alter table demo_store add phone varchar(40);', 0, 0, 1, '2026-10-15 10:05:00', '2026-10-16 11:00:00');

insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note, sql, to_run, applied_flag, error_flag, time_add)
values (202, 2, '2.1', 2, 'Процедура пересчёта', 'PSQL с заменой терминатора', 'set term ^ ;
create or alter procedure demo_recount returns (cnt integer) as
begin
  select count(*) from demo_store into :cnt;
  suspend;
end^
set term ; ^', 1, 0, 0, '2026-10-15 10:05:00');

insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note, sql, to_run, applied_flag, error_flag, time_add)
values (203, 2, '2.1', 3, 'Индекс по имени', 'Ускорение поиска', 'create index demo_store_name on demo_store (name);', 0, 0, 0, '2026-10-15 10:05:00');

insert into bd_news (field_key, name, report_txt, make_in_ver, date_time, status, username)
values (1, 'Склады', 'В релизе 2.0 появился справочник складов.', '2.0', '2026-09-01 10:05:00', 1, 'SYSDBA');
insert into bd_news (field_key, name, report_txt, make_in_ver, date_time, status, username)
values (2, 'Пересчёт остатков', 'Процедура пересчёта остатков.', '2.1', '2026-10-15 10:05:00', 1, 'SYSDBA');
insert into bd_news (field_key, name, report_txt, make_in_ver, date_time, status, username)
values (3, 'Черновик', 'Новость без релиза.', '9.9', '2026-10-20 10:05:00', 1, 'SYSDBA');

insert into bd_tips (field_key, note) values (1, 'Клавиша Num + отмечает все невыполненные скрипты.');
insert into bd_tips (field_key, note) values (2, 'F2 в списке скриптов задаёт фильтр по текущей колонке.');

insert into bd_face (field_key, name, phone, email) values (1, 'Иванов Иван', '100-200', 'ivanov@example.org');
insert into bd_face (field_key, name, phone, email) values (2, 'Петрова Анна', '100-201', 'petrova@example.org');
set generator gen_bd_face_id to 2;
