<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>IniFile</name>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation>Не удаётся записать файл %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the file %1: a value has characters its Windows-1251 text cannot hold</source>
        <translation>Не удаётся записать файл %1: в значении есть символы, которых нет в кодировке Windows-1251</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>Диск</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <comment>Mac OS X Finder</comment>
        <translation>Ярлык</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестный</translation>
    </message>
</context>
<context>
    <name>TDataGrid</name>
    <message>
        <source>Find</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Text to find:</source>
        <translation>Искать текст:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not found.</source>
        <translation>«%1» не найдено.</translation>
    </message>
</context>
<context>
    <name>TDbDataSet</name>
    <message>
        <source>The dataset has no transaction</source>
        <translation>У набора данных нет транзакции</translation>
    </message>
    <message>
        <source>The dataset has no database</source>
        <translation>У набора данных нет базы данных</translation>
    </message>
    <message>
        <source>Parameter index %1 is out of range</source>
        <translation>Номер параметра %1 вне допустимого диапазона</translation>
    </message>
    <message>
        <source>Parameter %1 not found</source>
        <translation>Параметр %1 не найден</translation>
    </message>
    <message>
        <source>Field index %1 is out of range</source>
        <translation>Номер поля %1 вне допустимого диапазона</translation>
    </message>
    <message>
        <source>Field %1 not found</source>
        <translation>Поле %1 не найдено</translation>
    </message>
    <message>
        <source>The dataset is not in edit or insert mode (field %1)</source>
        <translation>Набор данных не в режиме редактирования или вставки (поле %1)</translation>
    </message>
    <message>
        <source>Cannot use the filter &quot;%1&quot;: %2</source>
        <translation>Нельзя применить фильтр «%1»: %2</translation>
    </message>
    <message>
        <source>a field name is not closed</source>
        <translation>имя поля не закрыто</translation>
    </message>
    <message>
        <source>a field name is expected</source>
        <translation>ожидается имя поля</translation>
    </message>
    <message>
        <source>only the comparison &quot;=&quot; can be used</source>
        <translation>допустимо только сравнение «=»</translation>
    </message>
    <message>
        <source>a text value is not closed</source>
        <translation>текстовое значение не закрыто</translation>
    </message>
    <message>
        <source>a value in apostrophes or a number is expected</source>
        <translation>ожидается значение в апострофах или число</translation>
    </message>
    <message>
        <source>there is no field %1</source>
        <translation>нет поля %1</translation>
    </message>
    <message>
        <source>terms can only be joined by AND</source>
        <translation>условия можно соединять только через AND</translation>
    </message>
    <message>
        <source>Locate needs one value per field</source>
        <translation>Для поиска нужно по одному значению на каждое поле</translation>
    </message>
    <message>
        <source>The record was not found in the table: another user changed or deleted it</source>
        <translation>Запись не найдена в таблице: другой пользователь изменил или удалил её</translation>
    </message>
    <message>
        <source>Key field %1 is not a column of %2 in the dataset</source>
        <translation>Ключевого поля %1 таблицы %2 нет в наборе данных</translation>
    </message>
    <message>
        <source>No key fields are set for table %1</source>
        <translation>Для таблицы %1 не заданы ключевые поля</translation>
    </message>
    <message>
        <source>The dataset has no update table and no modify statement</source>
        <translation>У набора данных нет ни таблицы для изменений, ни запроса изменения</translation>
    </message>
    <message>
        <source>The dataset&apos;s rows are held in memory only and cannot be changed</source>
        <translation>Строки набора данных хранятся только в памяти и не могут быть изменены</translation>
    </message>
    <message>
        <source>The dataset is not open</source>
        <translation>Набор данных не открыт</translation>
    </message>
    <message>
        <source>The dataset is empty: there is no record to edit</source>
        <translation>Набор данных пуст: нет записи для редактирования</translation>
    </message>
    <message>
        <source>The dataset is empty: there is no record to delete</source>
        <translation>Набор данных пуст: нет записи для удаления</translation>
    </message>
</context>
<context>
    <name>TDbDatabase</name>
    <message>
        <source>The connection to the database is lost</source>
        <translation>Соединение с базой данных потеряно</translation>
    </message>
    <message>
        <source>Unsupported character set %1</source>
        <translation>Неподдерживаемая кодировка %1</translation>
    </message>
    <message>
        <source>The text cannot be stored in character set %1: &quot;%2&quot;</source>
        <translation>Текст нельзя сохранить в кодировке %1: «%2»</translation>
    </message>
    <message>
        <source>Unsupported column type %1</source>
        <translation>Неподдерживаемый тип столбца %1</translation>
    </message>
    <message>
        <source>A parameter text is longer than 32765 bytes</source>
        <translation>Текст параметра длиннее 32765 байт</translation>
    </message>
    <message>
        <source>Unsupported parameter type %1</source>
        <translation>Неподдерживаемый тип параметра %1</translation>
    </message>
    <message>
        <source>The database is not connected</source>
        <translation>Нет соединения с базой данных</translation>
    </message>
    <message>
        <source>A value is missing after %1 in the database creation clauses</source>
        <translation>В параметрах создания базы данных нет значения после %1</translation>
    </message>
    <message>
        <source>Unknown database creation clause %1</source>
        <translation>Неизвестный параметр создания базы данных %1</translation>
    </message>
    <message>
        <source>Column %1 is out of range (the query returns %2)</source>
        <translation>Столбец %1 вне допустимого диапазона (запрос возвращает %2)</translation>
    </message>
</context>
<context>
    <name>TDbQuery</name>
    <message>
        <source>The query has no transaction</source>
        <translation>У запроса нет транзакции</translation>
    </message>
    <message>
        <source>The transaction is not active</source>
        <translation>Транзакция не активна</translation>
    </message>
    <message>
        <source>The query has no database</source>
        <translation>У запроса нет базы данных</translation>
    </message>
    <message>
        <source>A statement with parameters needs preparing</source>
        <translation>Запрос с параметрами нужно подготовить</translation>
    </message>
    <message>
        <source>Parameter index %1 is out of range</source>
        <translation>Номер параметра %1 вне допустимого диапазона</translation>
    </message>
    <message>
        <source>Parameter %1 not found</source>
        <translation>Параметр %1 не найден</translation>
    </message>
    <message>
        <source>Field index %1 is out of range</source>
        <translation>Номер поля %1 вне допустимого диапазона</translation>
    </message>
    <message>
        <source>Field %1 not found</source>
        <translation>Поле %1 не найдено</translation>
    </message>
    <message>
        <source>The fields of a query are read-only</source>
        <translation>Поля запроса доступны только для чтения</translation>
    </message>
</context>
<context>
    <name>TDbTransaction</name>
    <message>
        <source>Cannot change the database of an active transaction</source>
        <translation>Нельзя сменить базу данных активной транзакции</translation>
    </message>
    <message>
        <source>The transaction is already active</source>
        <translation>Транзакция уже активна</translation>
    </message>
    <message>
        <source>The transaction has no database</source>
        <translation>У транзакции нет базы данных</translation>
    </message>
    <message>
        <source>The transaction is not active</source>
        <translation>Транзакция не активна</translation>
    </message>
</context>
<context>
    <name>TDialogs</name>
    <message>
        <source>Unknown error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
</context>
<context>
    <name>TQtDialogs</name>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>&amp;Все</translation>
    </message>
</context>
</TS>
