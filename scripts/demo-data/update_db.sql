-- A sample update file: one release already known to the demo database, one new.
create table scripts (field_key integer primary key, version_name text, number_in_update integer,
                      name text, prim text, fk_version integer, sql text);
create table news (field_key integer primary key, name text, report_txt text, make_in_ver text, fk_v integer);
create table tips (field_key integer primary key, note text);

insert into scripts values (203, '2.1', 3, 'Индекс по имени', 'Ускорение поиска', 2,
  'create index demo_store_name on demo_store (name);');
insert into scripts values (301, '2.2', 1, 'Справочник клиентов', 'Новая таблица', 3,
  'create table demo_client (
  field_key integer not null primary key,
  name varchar(100)
);');
insert into scripts values (302, '2.2', 2, 'Первый клиент', 'Пример данных', 3,
  'insert into demo_client (field_key, name) values (1, ''ООО "Ромашка"'');');
insert into news values (2, 'Пересчёт остатков', 'Процедура пересчёта остатков.', '2.1', 2);
insert into news values (4, 'Клиенты', 'В релизе 2.2 появился справочник клиентов.', '2.2', 3);
insert into tips values (3, 'Двойной щелчок по первой колонке отмечает скрипт.');
